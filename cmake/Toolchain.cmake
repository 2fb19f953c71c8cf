# Compiler settings shared by every target.
option(DWG_BUILD_TESTS "Build the test programs" ON)
option(DWG_BUILD_BENCHMARKS "Build the benchmarks" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Unity builds: each target compiles its sources a few at a time as one translation unit, so the
# shared headers are parsed once per batch. A source that cannot join (names that clash with a
# neighbour's, macros it must not see) is excluded alone with SKIP_UNITY_BUILD_INCLUSION.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# Designated initializers leave members to their defaults on purpose, which -Wextra would report.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
