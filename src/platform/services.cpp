/*
 * Keeps a copy of the installed service pointers, and a current event log that falls back to
 * silentLog when given null.
 */
#include "platform/services.h"

#include "platform/event_log.h"

namespace td {

namespace {
Services installed;
EventLog silentLog;
EventLog* currentLog = &silentLog;
}  // namespace

Services& services() { return installed; }
void installServices(const Services& s) { installed = s; }

EventLog& eventLog() { return *currentLog; }
void setEventLog(EventLog* log) { currentLog = log ? log : &silentLog; }

}  // namespace td
