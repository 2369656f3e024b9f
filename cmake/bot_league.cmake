# The computer opponent's league (win rates, match lengths, decision time): a
# measuring program of bench/, not a test.
if(TD_BENCHMARKS)
  add_executable(tankduels_bot_league ${CMAKE_SOURCE_DIR}/bench/bot_league/main.cpp)
  target_compile_options(tankduels_bot_league PRIVATE ${TD_WARNINGS})
  target_link_libraries(tankduels_bot_league PRIVATE td_bot)
endif()
