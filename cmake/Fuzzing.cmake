# dwg_add_libfuzzer(<name> SOURCES ... [INCLUDES ...] [COMPILE_OPTIONS ...] [LINK_OPTIONS ...] [DEPENDS ...])
# A libFuzzer program, ${CMAKE_CURRENT_BINARY_DIR}/fuzz/<name>, built by the target <name> as part of
# `all`. libFuzzer needs clang, and a tree has one C++ compiler, so the program is built by custom
# commands: each source compiles on its own through the compiler cache (a fresh checkout's build then
# reuses the objects another checkout made) with a depfile, so a header change rebuilds what includes
# it; one link follows. DEPENDS names targets the program's runs need (e.g. generated seeds).
find_program(DWG_CLANGXX NAMES clang++ clang++-14 REQUIRED)

function(dwg_add_libfuzzer name)
  cmake_parse_arguments(arg "" "" "SOURCES;INCLUDES;COMPILE_OPTIONS;LINK_OPTIONS;DEPENDS" ${ARGN})
  set(program_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  set(object_dir ${program_dir}/${name}.objects)
  file(MAKE_DIRECTORY ${object_dir})
  set(sanitizers -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  set(includes ${arg_INCLUDES})
  list(TRANSFORM includes PREPEND -I)
  set(objects)
  foreach(source IN LISTS arg_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    # Two sources of one name in different folders get different objects.
    string(MD5 source_key ${source})
    string(SUBSTRING ${source_key} 0 8 source_key)
    set(object ${object_dir}/${stem}-${source_key}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${dwg_ccache_launcher} ${DWG_CLANGXX} -std=c++20 -g -O1 ${sanitizers} ${includes} ${arg_COMPILE_OPTIONS}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "libFuzzer ${name}: ${stem}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${program_dir}/${name}
    COMMAND ${DWG_CLANGXX} ${sanitizers} -o ${program_dir}/${name} ${objects} ${arg_LINK_OPTIONS}
    DEPENDS ${objects}
    COMMENT "libFuzzer target ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program_dir}/${name} ${arg_DEPENDS})
endfunction()

# dwg_add_fuzz_test(<test name> TARGET <program> SOURCES ... CORPUS <folder> RUNS <n> MAX_LEN <bytes>
#                   SEED <n> [INCLUDES ...] [COMPILE_OPTIONS ...] [LINK_OPTIONS ...] [DEPENDS ...])
# A libFuzzer program as above (tests/support/include is on its include path) and a ctest entry that
# runs it for a bounded number of runs over the checked-in seeds in CORPUS. The parsers' own
# messages are silenced (-close_fd_mask=3); libFuzzer's and the sanitizers' reports still show. New
# inputs go to a scratch folder in the build tree, never into the seeds. For long runs by hand:
#   <build>/<test folder>/fuzz/<program> -max_len=<bytes> <scratch folder> <corpus>
function(dwg_add_fuzz_test test_name)
  cmake_parse_arguments(arg "" "TARGET;CORPUS;RUNS;MAX_LEN;SEED"
                        "SOURCES;INCLUDES;COMPILE_OPTIONS;LINK_OPTIONS;DEPENDS" ${ARGN})
  dwg_add_libfuzzer(${arg_TARGET}
    SOURCES ${arg_SOURCES}
    INCLUDES ${arg_INCLUDES} ${PROJECT_SOURCE_DIR}/tests/support/include
    COMPILE_OPTIONS ${arg_COMPILE_OPTIONS}
    LINK_OPTIONS ${arg_LINK_OPTIONS}
    DEPENDS ${arg_DEPENDS})
  set(scratch ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${arg_TARGET}_scratch)
  file(MAKE_DIRECTORY ${scratch})
  add_test(NAME ${test_name}
    COMMAND ${CMAKE_CURRENT_BINARY_DIR}/fuzz/${arg_TARGET} -runs=${arg_RUNS} -max_len=${arg_MAX_LEN}
            -seed=${arg_SEED} -rss_limit_mb=1024 -close_fd_mask=3 ${scratch} ${arg_CORPUS})
  set_tests_properties(${test_name} PROPERTIES TIMEOUT ${DWG_TEST_TIMEOUT})
endfunction()
