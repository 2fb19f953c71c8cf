# dwg_test_files: file reads, temporary folders and child processes, without GoogleTest. The test
# support folder defines it; the benchmark build includes this file itself when the tests are not
# configured, since benchmarks run child processes through it too.
add_library(dwg_test_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sanitized_program.cpp)
dwg_test_code(dwg_test_files)
target_include_directories(dwg_test_files PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(dwg_test_files PRIVATE filebytes)
