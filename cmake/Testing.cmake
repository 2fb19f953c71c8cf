# dwg_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [WINDOW_FOCUS regex]
#               [HEAVY regex] [ISOLATED regex])
# One GoogleTest program. Its tests become ctest entries, one per test suite (the suite's tests run in
# one process, in the order they are declared), named "<Suite>.*", carrying the labels and a timeout
# (DWG_TEST_TIMEOUT unless the program raises it, saying why, for each test of the suite, up to a
# limit), so a hang fails that entry by name instead of running into CI's limit. Tests whose
# names match HEAVY or ISOLATED get an entry and a process of their own, named "<Suite>.<Test>".
# Tests whose names match WINDOW_FOCUS drive a window of the shared virtual X server with synthetic
# input (pointer, keyboard focus): their entries take one resource lock, so no other such test's window
# covers theirs or takes its focus. Tests whose names match HEAVY keep several cores busy for long (the
# whole program with its game, renderer and audio threads on the software driver, or the driver's
# compiler on a large shader): each counts as half of the run's parallel slots (DWG_JOBS, which ./test
# sets; four when it is not set), so it never runs beside more than half a machine's worth of other
# tests and starves, and on two cores still shares them with one other test instead of leaving a core
# idle through its waits. ISOLATED is for a test that needs a fresh process (one that forks and
# expects no other thread, or process-wide state that cannot be put back); every other test leaves
# the process as it found it, since the suite's next test runs in it.
# Labels in use: gpu (needs a display or Vulkan), cart (needs the test cartridge),
# threads (also runs in the ThreadSanitizer build).
# A component has at most one program per label: every program links the large libraries again, so
# its tests share one. Only clashing symbols (two definitions of one name) force a second program.
# Forwarder families never clash: each one's symbols carry its profile's prefix (dwg_fwd_<profile>_),
# so one program links several.
if(DWG_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
endif()
set(DWG_TEST_ENTRIES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestEntries.cmake)

set_property(GLOBAL PROPERTY DWG_THREAD_TEST_TARGETS "")
include(TestPaths)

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
  cmake_parse_arguments(arg "" "TIMEOUT;WINDOW_FOCUS;HEAVY;ISOLATED" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${DWG_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE dwg_test_support ${arg_LIBS} GTest::gmock GTest::gtest)
  dwg_test_code(${name})
  # The entries are written when ctest starts, from the program's own list of its tests, and written
  # again whenever the program, or what writes them, is newer than they are.
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake)
  string(CONCAT include_content
    "if(EXISTS [==[$<TARGET_FILE:${name}>]==])\n"
    "  if(NOT EXISTS [==[${entries}]==] OR\n"
    "     NOT [==[${entries}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR\n"
    "     NOT [==[${entries}]==] IS_NEWER_THAN [==[${DWG_TEST_ENTRIES_SCRIPT}]==] OR\n"
    "     NOT [==[${entries}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${DWG_TEST_ENTRIES_SCRIPT}]==])\n"
    "    dwg_write_test_entries([==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      [==[${entries}]==] [==[${arg_LABELS}]==] ${arg_TIMEOUT}\n"
    "      [==[${arg_WINDOW_FOCUS}]==] [==[${arg_HEAVY}]==] [==[${arg_ISOLATED}]==])\n"
    "  endif()\n"
    "  set(dwg_heavy_test_slots 4)\n"
    "  if(\"\$ENV{DWG_JOBS}\" MATCHES \"^[0-9]+$\" AND \"\$ENV{DWG_JOBS}\" GREATER 1)\n"
    "    math(EXPR dwg_heavy_test_slots \"\$ENV{DWG_JOBS} / 2\")\n"
    "  endif()\n"
    "  include([==[${entries}]==])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "${include_content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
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
