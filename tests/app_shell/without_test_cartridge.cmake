# Configures the project without the test cartridge into BUILD_DIR (no build): the configure
# succeeds, the program is there and no cartridge target is. Asking for the tests without the
# cartridge is refused with a clear message.
#   cmake -DSOURCE_DIR=<checkout> -DBUILD_DIR=<scratch> -DGENERATOR=<generator> -DMAKE_PROGRAM=<ninja>
#         -P without_test_cartridge.cmake
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}/off -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
          -DDWG_BUILD_TESTS=OFF -DDWG_WITH_TEST_CARTRIDGE=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The configure without the test cartridge failed:\n${out}\n${err}")
endif()
execute_process(COMMAND ${MAKE_PROGRAM} -C ${BUILD_DIR}/off -t targets all
  RESULT_VARIABLE status OUTPUT_VARIABLE targets ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot list the targets: ${err}")
endif()
if(NOT targets MATCHES "(^|\n)StarmoorRecompiled: ")
  message(FATAL_ERROR "The program is missing from the build without the test cartridge")
endif()
foreach(target test_cartridge test_cartridge_image cart_profile cart_forwarders cart_start make_cart_profile)
  if(targets MATCHES "(^|\n)${target}: ")
    message(FATAL_ERROR "The build without the test cartridge has the target ${target}")
  endif()
endforeach()
if(targets MATCHES "test-cartridge\\.z64")
  message(FATAL_ERROR "The build without the test cartridge makes test-cartridge.z64")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}/tests -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
          -DDWG_BUILD_TESTS=ON -DDWG_WITH_TEST_CARTRIDGE=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# CMake wraps the message's lines.
string(REGEX REPLACE "[ \n]+" " " err "${err}")
if(status EQUAL 0 OR NOT err MATCHES "The tests run the test cartridge: configure with DWG_WITH_TEST_CARTRIDGE=ON, or with DWG_BUILD_TESTS=OFF")
  message(FATAL_ERROR "The tests without the test cartridge were not refused:\n${err}")
endif()
file(REMOVE_RECURSE ${BUILD_DIR})
message(STATUS "Configured without the test cartridge: no cartridge target")
