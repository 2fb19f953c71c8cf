# dwg_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [WINDOW_FOCUS regex]
#               [HEAVY regex])
# One GoogleTest program; each of its tests becomes a ctest entry carrying the labels and a timeout
# (DWG_TEST_TIMEOUT unless the program raises it, saying why), so a hang fails that entry by name
# instead of running into CI's limit. Tests whose names match WINDOW_FOCUS drive a window of the shared
# virtual X server with synthetic input (pointer, keyboard focus): they take one resource lock, so no
# other such test's window covers theirs or takes its focus. Tests whose names match HEAVY keep several
# cores busy for long (the whole program with its game, renderer and audio threads on the software
# driver, or the driver's compiler on a large shader): each counts as four of ctest's parallel slots,
# so that on a small machine it does not run beside seven other tests and starve.
# Labels in use: gpu (needs a display or Vulkan), cart (needs the test cartridge),
# threads (also runs in the ThreadSanitizer build).
# A component has at most one program per label: every program links the large libraries again, so
# its tests share one. ctest runs each test in a process of its own (the program filtered to that
# test), so tests that set process-wide state can share a program; only clashing symbols (two
# definitions of one name) force a second program. Forwarder families never clash: each one's
# symbols carry its profile's prefix (dwg_fwd_<profile>_), so one program links several.
if(DWG_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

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
  cmake_parse_arguments(arg "" "TIMEOUT;WINDOW_FOCUS;HEAVY" "SOURCES;LIBS;LABELS" ${ARGN})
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
  if(arg_HEAVY)
    file(APPEND ${labels_file} "  if(\"\${test}\" MATCHES \"${arg_HEAVY}\")\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES PROCESSORS 4)\n"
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
  dwg_relocate_test_paths()
  get_property(targets GLOBAL PROPERTY DWG_THREAD_TEST_TARGETS)
  add_custom_target(threads_tests)
  if(targets)
    add_dependencies(threads_tests ${targets})
  endif()
endfunction()
