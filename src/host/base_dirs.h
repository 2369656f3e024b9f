#pragma once
// The player's own folders as the desktop's base directory rules name them: the
// variable when it holds an absolute path, else a folder below the home folder.
#include <string>

namespace td {

// $`variable` when it is absolute (a relative value is to be ignored), else
// $HOME/`belowHome`; empty when HOME is not an absolute path either.
// baseDir("XDG_DATA_HOME", ".local/share") names the data folder.
std::string baseDir(const char* variable, const char* belowHome);

}  // namespace td
