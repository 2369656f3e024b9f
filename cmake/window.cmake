# The window's tests talk to their private X server directly (to close the window
# as a window manager would, and to read what it shows). The test binary is
# defined after this file is read, hence the deferred call.
find_package(X11 REQUIRED)
cmake_language(DEFER CALL target_link_libraries tankduels_tests PRIVATE X11::X11)


