#include "machine/services.h"

#include <atomic>

#include "machine/event_log.h"

namespace td {

namespace {
thread_local Services installed;
EventLog silentLog;
// Read from backend threads, which have no services of their own.
std::atomic<EventLog*> processLog{&silentLog};
}  // namespace

Services& services() {
    return installed;
}
void installServices(const Services& s) {
    installed = s;
}

EventLog& eventLog() {
    if (EventLog* own = installed.log) return *own;
    return *processLog.load();
}
void setEventLog(EventLog* log) {
    processLog.store(log ? log : &silentLog);
}

}  // namespace td
