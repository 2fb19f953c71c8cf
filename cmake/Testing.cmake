# dwg_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [WINDOW_FOCUS regex])
# One GoogleTest program; each of its tests becomes a ctest entry carrying the labels and a timeout
# (DWG_TEST_TIMEOUT unless the program raises it, saying why), so a hang fails that entry by name
# instead of running into CI's limit. Tests whose names match WINDOW_FOCUS drive a window of the shared
# virtual X server with synthetic input (pointer, keyboard focus): they take one resource lock, so no
# other such test's window covers theirs or takes its focus.
# Labels in use: gpu (needs a display or Vulkan), cart (needs the test cartridge),
# threads (also runs in the ThreadSanitizer build).
# A component has at most one program per label: every program links the large libraries again, so
# its tests share one. ctest runs each test in a process of its own (the program filtered to that
# test), so tests that set process-wide state can share a program; only clashing symbols (two
# definitions of one name, e.g. two forwarder families) force a second program.
if(DWG_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

set_property(GLOBAL PROPERTY DWG_THREAD_TEST_TARGETS "")

# Seconds one ctest entry may run. Generous for a sanitizer build on two loaded cores; a test that
# needs longer is too slow for the suite anyway.
set(DWG_TEST_TIMEOUT 120)

# dwg_test_code(<target>): marks a target as test code. Test code runs little but is most of the
# sanitizer build's compile time: in debug builds it is left unoptimised, while the code under test
# keeps the build's optimisation. Test programs get this from dwg_add_gtest; test doubles and other
# test-only libraries call it themselves.
function(dwg_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()

function(dwg_add_gtest name)
  cmake_parse_arguments(arg "" "TIMEOUT;WINDOW_FOCUS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${DWG_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE dwg_test_support ${arg_LIBS} GTest::gmock GTest::gtest)
  dwg_test_code(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Labels are set after discovery by a file of our own: passed through the discovery's
  # PROPERTIES, a list of several labels would be split into separate property arguments.
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_file} "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${arg_LABELS}\" TIMEOUT ${arg_TIMEOUT})\n")
  if(arg_WINDOW_FOCUS)
    file(APPEND ${labels_file} "  if(\"\${test}\" MATCHES \"${arg_WINDOW_FOCUS}\")\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK dwg_window_focus)\n"
      "  endif()\n")
  endif()
  file(APPEND ${labels_file} "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  if("threads" IN_LIST arg_LABELS)
    set_property(GLOBAL APPEND PROPERTY DWG_THREAD_TEST_TARGETS ${name})
  endif()
endfunction()

# The ThreadSanitizer build compiles only what the "threads" tests need: `cmake --build . --target threads_tests`.
function(dwg_finish_test_targets)
  get_property(targets GLOBAL PROPERTY DWG_THREAD_TEST_TARGETS)
  add_custom_target(threads_tests)
  if(targets)
    add_dependencies(threads_tests ${targets})
  endif()
endfunction()

# dwg_add_fuzz_test(<name> SOURCES ... CORPUS <folder> RUNS <n> MAX_LEN <bytes> SEED <n>
#                   [INCLUDES ...] [FLAGS ...])
# A libFuzzer target built by clang from the parser's own sources alone (AddressSanitizer and
# UndefinedBehaviorSanitizer; the tree's own build may use another compiler), and a ctest entry
# <name> that runs it for a bounded number of runs over the checked-in seeds. The parsers' own
# messages are silenced (-close_fd_mask=3); libFuzzer's and the sanitizers' reports still show. New
# inputs go to a scratch folder in the build tree, never into the seeds. For long runs by hand:
#   build/asan/<test folder>/fuzz/<target> -max_len=<bytes> <scratch folder> <corpus>
function(dwg_add_fuzz_test name)
  cmake_parse_arguments(arg "" "TARGET;CORPUS;RUNS;MAX_LEN;SEED" "SOURCES;INCLUDES;FLAGS" ${ARGN})
  find_program(DWG_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${arg_TARGET})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${arg_TARGET}_scratch)
  file(MAKE_DIRECTORY ${scratch})
  list(APPEND arg_INCLUDES ${PROJECT_SOURCE_DIR}/tests/support/include)
  list(TRANSFORM arg_INCLUDES PREPEND -I)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${DWG_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
            ${arg_INCLUDES} -o ${fuzzer} ${arg_SOURCES} ${arg_FLAGS}
    DEPENDS ${arg_SOURCES}
    COMMENT "libFuzzer target ${arg_TARGET}"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS ${fuzzer})
  add_test(NAME ${name}
    COMMAND ${fuzzer} -runs=${arg_RUNS} -max_len=${arg_MAX_LEN} -seed=${arg_SEED} -rss_limit_mb=1024
            -close_fd_mask=3 ${scratch} ${arg_CORPUS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${DWG_TEST_TIMEOUT})
endfunction()
