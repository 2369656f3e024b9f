#pragma once
// The player's own places, as the desktop names them: the configuration folder
// (the modem's phonebook) and the pictures folder (screenshots).
#include <string>

namespace td {

// $XDG_CONFIG_HOME/tankduels/phonebook (~/.config/... when that is unset) when the
// file exists; empty otherwise.
std::string defaultPhonebookPath();

// The folder for screenshots when the player chose none: "Tank Duels" in the
// desktop's pictures folder (xdg-user-dir PICTURES, else ~/Pictures); empty when
// there is no home folder.
std::string defaultScreenshotFolder();

}  // namespace td
