/*
 * Resolves a folder path from the environment; only the leading slash is tested, so an empty
 * variable falls through to HOME.
 */
#include "host/base_dirs.h"

#include <cstdlib>

namespace td {

std::string baseDir(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + belowHome;
    return {};
}

}  // namespace td
