# libFuzzer targets: one per fuzz/*_fuzz.cpp, built with clang together with
# AddressSanitizer and UndefinedBehaviorSanitizer (TD_SANITIZE).
if(TD_FUZZ)
  foreach(lib td_engine td_game td_backends td_sdl td_app)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  file(GLOB TD_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${TD_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    # The test platform gives a target a fresh game world, as it does the tests.
    add_executable(${name} ${src} ${CMAKE_SOURCE_DIR}/tests/support/test_platform.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer -Wall -Wextra -Wpedantic -Werror)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE td_app)
    list(APPEND TD_FUZZ_TARGETS ${name})
  endforeach()
  add_custom_target(fuzzers DEPENDS ${TD_FUZZ_TARGETS})
endif()
