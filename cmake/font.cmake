# The screen's 8 x 14 font: converted at build time from Debian's console-data
# cp850 console font into the game's data file, which the program reads from
# data/ beside it in the build tree and from the installed data folder.
set(TD_FONT_FILE /usr/share/consolefonts/cp850-8x14.psf.gz CACHE FILEPATH "8 x 14 PSF1 console font")
if(NOT EXISTS ${TD_FONT_FILE})
  message(FATAL_ERROR "The screen font ${TD_FONT_FILE} is missing: install the Debian package "
                      "console-data (scripts/setup-deps.sh) or set TD_FONT_FILE to an 8 x 14 PSF1 font.")
endif()

add_executable(td_fontgen ${CMAKE_SOURCE_DIR}/tools/fontgen.cpp)
target_compile_options(td_fontgen PRIVATE ${TD_WARNINGS})
target_link_libraries(td_fontgen PRIVATE ZLIB::ZLIB)
# A host tool: the sanitizer flags of the build are for the game, not for it.
set_property(TARGET td_fontgen PROPERTY COMPILE_OPTIONS ${TD_WARNINGS})
set_property(TARGET td_fontgen PROPERTY LINK_OPTIONS "")

set(TD_DATA_BUILD_DIR ${CMAKE_BINARY_DIR}/data)
set(TD_FONT_DATA ${TD_DATA_BUILD_DIR}/font-8x14.bin)
add_custom_command(
  OUTPUT ${TD_FONT_DATA}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TD_DATA_BUILD_DIR}
  COMMAND td_fontgen ${TD_FONT_FILE} ${TD_FONT_DATA}
  DEPENDS td_fontgen ${TD_FONT_FILE}
  COMMENT "Converting the screen font"
  VERBATIM)
add_custom_target(td_font_data ALL DEPENDS ${TD_FONT_DATA})
# Whatever links the machine draws text, so it needs the font beside it.
add_dependencies(td_machine td_font_data)
