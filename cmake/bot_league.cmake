# The computer opponent's league (win rates, match lengths, how far it drives,
# decision time): a measuring program of bench/, not a test.
if(TD_BENCHMARKS)
  file(GLOB TD_LEAGUE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bot_league/*.cpp)
  add_executable(tankduels_bot_league ${TD_LEAGUE_SOURCES})
  target_compile_options(tankduels_bot_league PRIVATE ${TD_WARNINGS})
  target_link_libraries(tankduels_bot_league PRIVATE td_person)
endif()
