# Read by ctest (through each test program's include file) before it runs anything: lists a test
# program's tests and writes the ctest entries for them, one per test suite. Starting an instrumented
# test program costs about a second of CPU (mapping it, registering its globals, the leak check's scan
# at exit) while most tests take a fraction of that, so a suite's tests share one process; tests whose
# names match `isolated` or `heavy` keep an entry, and a process, of their own.
#
# dwg_write_test_entries(<program> <working dir> <entries file> <labels> <timeout> <window focus regex>
#                        <heavy regex> <isolated regex>)

# A suite's entry may run for the sum of its tests' timeouts, but no longer than this: some suites'
# tests each start the whole game and take minutes on loaded cores, while a hang should still end
# well within CI's limit.
set(dwg_longest_suite_seconds 900)

function(dwg_quote out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

function(dwg_write_test_entries program workdir entries labels timeout window_focus heavy isolated)
  execute_process(COMMAND "${program}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${status}):\n${listing}\n${errors}")
  endif()

  # The listing names a suite on a line of its own ("Suite." or "Prefix/Suite.  # TypeParam = ...")
  # and each of its tests indented below it ("  Name" or "  Name/0  # GetParam() = ...").
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_of_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(content "")
  set(common_properties "WORKING_DIRECTORY [==[${workdir}]==] LABELS [==[${labels}]==]")
  foreach(suite IN LISTS suites)
    set(grouped "")
    set(locked FALSE)
    foreach(test IN LISTS tests_of_${suite})
      set(full "${suite}.${test}")
      dwg_quote(quoted "${full}")
      if(window_focus AND full MATCHES "${window_focus}")
        set(test_lock "RESOURCE_LOCK dwg_window_focus")
      else()
        set(test_lock "")
      endif()
      set(processors "")
      if(heavy AND full MATCHES "${heavy}")
        # Left for the include file to fill in when ctest starts: the run's size is not known here.
        set(processors "PROCESSORS \${dwg_heavy_test_slots}")
      endif()
      if(full MATCHES "(^|\\.)DISABLED_")
        # Listed as ctest lists a disabled test, never run.
        string(APPEND content "add_test(${quoted} \"${program}\" [==[--gtest_filter=${full}]==])\n"
          "set_tests_properties(${quoted} PROPERTIES ${common_properties} DISABLED TRUE)\n")
      elseif(processors OR (isolated AND full MATCHES "${isolated}"))
        string(APPEND content "add_test(${quoted} \"${program}\" [==[--gtest_filter=${full}]==])\n"
          "set_tests_properties(${quoted} PROPERTIES ${common_properties} TIMEOUT ${timeout} "
          "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==] ${processors} ${test_lock})\n")
      else()
        list(APPEND grouped "${full}")
        if(test_lock)
          set(locked TRUE)
        endif()
      endif()
    endforeach()
    list(LENGTH grouped count)
    if(count EQUAL 0)
      continue()
    endif()
    # The suite's entry names each test it runs, leaving out those with an entry of their own.
    list(JOIN grouped ":" filter)
    math(EXPR group_timeout "${timeout} * ${count}")
    if(group_timeout GREATER dwg_longest_suite_seconds AND dwg_longest_suite_seconds GREATER timeout)
      set(group_timeout ${dwg_longest_suite_seconds})
    endif()
    dwg_quote(name "${suite}.*")
    set(group_lock "")
    if(locked)
      set(group_lock "RESOURCE_LOCK dwg_window_focus")
    endif()
    string(APPEND content "add_test(${name} \"${program}\" [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties(${name} PROPERTIES ${common_properties} TIMEOUT ${group_timeout} ${group_lock})\n")
  endforeach()
  file(WRITE "${entries}.part" "${content}")
  file(RENAME "${entries}.part" "${entries}")
endfunction()
