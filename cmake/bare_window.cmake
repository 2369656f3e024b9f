# The bare SDL2 window the bench sets beside the game's window (CPU, the X
# server's share, start-up): a measuring program of bench/, not a test.
if(TD_BENCHMARKS)
  add_executable(tankduels_bare_window ${CMAKE_SOURCE_DIR}/bench/bare_window/main.cpp)
  target_compile_options(tankduels_bare_window PRIVATE ${TD_WARNINGS})
  target_link_libraries(tankduels_bare_window PRIVATE SDL2::SDL2)
endif()
