# Test programs and benchmarks find their fixtures, tools and scratch folders through compile
# definitions holding absolute paths into the checkout and its build folder. Such a path in a compile
# command makes the object differ for every checkout, so a fresh clone (CI's) could reuse no object of
# those targets from the compiler cache. dwg_relocate_test_paths() moves every such string definition
# of the targets under tests/ and bench/ out of the compile commands: the definition becomes the name
# of a constant, declared by a generated header that the target's sources include first and defined by
# a small generated source of the target's own, the only object that differs between checkouts. A
# source that needs the literal itself (string pasting, an assembler .incbin) names its definitions in
# the target property DWG_LITERAL_DEFINITIONS.

function(dwg_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dwg_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(dwg_relocate_target_paths target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  get_target_property(literal ${target} DWG_LITERAL_DEFINITIONS)
  string(MAKE_C_IDENTIFIER ${target} target_id)
  set(kept)
  set(declarations "")
  set(constants "")
  set(moved FALSE)
  foreach(definition IN LISTS definitions)
    set(relocate FALSE)
    if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$" AND NOT CMAKE_MATCH_1 IN_LIST literal)
      set(name ${CMAKE_MATCH_1})
      set(value ${CMAKE_MATCH_2})
      string(FIND "${value}/" "${PROJECT_SOURCE_DIR}/" in_checkout) # the checkout itself too
      string(FIND "${value}" "$<" generated)
      if(in_checkout EQUAL 0 OR generated EQUAL 0)
        set(relocate TRUE)
      endif()
    endif()
    if(relocate)
      set(symbol dwg_test_path_${target_id}_${name})
      list(APPEND kept "${name}=${symbol}")
      string(APPEND declarations "extern const char* const ${symbol};\n")
      string(APPEND constants "extern const char* const ${symbol} = \"${value}\";\n")
      set(moved TRUE)
    else()
      list(APPEND kept "${definition}")
    endif()
  endforeach()
  if(NOT moved)
    return()
  endif()
  set(header ${CMAKE_BINARY_DIR}/test_paths/${target_id}.h)
  set(source ${CMAKE_BINARY_DIR}/test_paths/${target_id}.cpp)
  file(GENERATE OUTPUT ${header} CONTENT
    "/* generated: the checkout paths of ${target}, defined in ${target_id}.cpp */\n#pragma once\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n${declarations}#ifdef __cplusplus\n}\n#endif\n")
  file(GENERATE OUTPUT ${source} CONTENT
    "/* generated */\n#include \"${target_id}.h\"\nextern \"C\" {\n${constants}}\n")
  set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES
    GENERATED ON SKIP_UNITY_BUILD_INCLUSION ON LANGUAGE CXX)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C,CXX>:-include ${header}>)
endfunction()

function(dwg_relocate_test_paths)
  dwg_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tests/" in_tests)
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/bench/" in_bench)
    if(in_tests EQUAL 0 OR in_bench EQUAL 0)
      dwg_relocate_target_paths(${target})
    endif()
  endforeach()
endfunction()
