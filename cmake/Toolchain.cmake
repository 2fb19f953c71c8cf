# Compiler settings shared by every target.
option(DWG_BUILD_TESTS "Build the test programs" ON)
option(DWG_BUILD_BENCHMARKS "Build the benchmarks" OFF)
option(DWG_WITH_TEST_CARTRIDGE "Build the test cartridge into the program as a second game" ON)
if(DWG_BUILD_TESTS AND NOT DWG_WITH_TEST_CARTRIDGE)
  message(FATAL_ERROR "The tests run the test cartridge: configure with DWG_WITH_TEST_CARTRIDGE=ON, or with DWG_BUILD_TESTS=OFF")
endif()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Unity builds: each target compiles its sources sixteen at a time as one translation unit, so the
# shared headers are parsed, and the template instantiations they share (the standard library, JSON,
# GoogleTest) compiled, once per batch rather than once per source. A source that cannot join (names
# that clash with a neighbour's, macros it must not see) is excluded alone with
# SKIP_UNITY_BUILD_INCLUSION.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# The compiler cache's keys must not depend on the checkout's folder, or a second checkout (CI's fresh
# clone, another work tree) misses every object the first one built: base_dir makes the absolute source
# and include paths relative before hashing, and hash_dir off keeps the build folder (which the debug
# information names) out of the key. Set here, so every build of every checkout gets them.
find_program(CCACHE_PROGRAM ccache)
find_program(DWG_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND DWG_ENV_PROGRAM)
  set(dwg_ccache_launcher ${DWG_ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE_PROGRAM})
  # Unity batches are compiled from copies that name their sources relative to the batch, so that
  # their text, which the cache's direct lookup hashes, is the same in every checkout.
  set(CMAKE_C_COMPILER_LAUNCHER ${DWG_ENV_PROGRAM} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${CMAKE_CURRENT_LIST_DIR}/unity_relative ${PROJECT_SOURCE_DIR} ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
# __FILE__ names sources relative to the checkout (every test assertion carries it, and unity batches
# include their sources by absolute path), so the preprocessed text is the same in every checkout.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

# Designated initializers leave members to their defaults on purpose, which -Wextra would report.
add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
