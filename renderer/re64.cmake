# The renderer proper: one library over the folders below, which call one another both ways. Each
# folder keeps its public headers in include/re64/ and its sources in src/; every source is picked
# up, so adding a file needs no change here.
find_package(glm REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE64_XXHASH REQUIRED IMPORTED_TARGET libxxhash)

set(re64_folders common gbi hle frame app passes)
set(re64_sources)
set(re64_includes)
foreach(folder IN LISTS re64_folders)
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${folder}/src/*.cpp)
  list(APPEND re64_sources ${folder_sources})
  list(APPEND re64_includes ${CMAKE_CURRENT_LIST_DIR}/${folder}/include)
endforeach()

add_library(re64 STATIC ${re64_sources})
target_include_directories(re64 PUBLIC ${re64_includes})
target_link_libraries(re64 PUBLIC rhi glm::glm PRIVATE PkgConfig::RE64_XXHASH)
