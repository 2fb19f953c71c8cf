# dwg_cached_command(OUTPUT <files...> [OUTPUT_FOLDERS <folders...>] COMMAND <args...> [COMMAND <args...>]...
#                    [INPUTS <files or folders...>] [TOOLS <programs...>] [DEPENDS <more...>]
#                    [CHECK <args...>]... [DEPFILE <file>] [WORKING_DIRECTORY <dir>] [COMMENT <text>])
# add_custom_command for a costly step whose inputs can all be named: fixture_cache.py keys its
# outputs by the content of its inputs, its commands and the programs they run, and restores them from
# the fixture cache (beside the compiler cache) when a build of any checkout already made them.
# What the key covers by itself: every argument that names an existing file, and the program each
# COMMAND runs (a target of this build is run by its file and hashed without its debug information).
# INPUTS names what the commands read without naming it (included headers, imported modules);
# OUTPUT_FOLDERS are kept whole (for a step that fills a folder and stamps it);
# TOOLS names programs run indirectly (the assembler a compiler driver runs, a program a script
# starts). CHECK commands check the outputs and run on every build of the step, restored or made.
# A step whose inputs cannot all be named, or whose outputs differ from run to run, stays an
# add_custom_command.
find_program(DWG_FIXTURE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT DWG_FIXTURE_PYTHON3)
  find_program(DWG_FIXTURE_PYTHON3 python3 REQUIRED)
endif()
set(DWG_FIXTURE_CACHE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/fixture_cache.py)

function(dwg_cached_command)
  set(keyword "")
  set(outputs "")
  set(output_folders "")
  set(inputs "")
  set(tools "")
  set(depends "")
  set(runs "")
  set(checks "")
  set(depfile "")
  set(workdir ${CMAKE_CURRENT_BINARY_DIR})
  set(comment "")
  set(first_word FALSE)
  foreach(arg IN LISTS ARGN)
    if(arg MATCHES "^(OUTPUT|OUTPUT_FOLDERS|COMMAND|CHECK|INPUTS|TOOLS|DEPENDS|DEPFILE|WORKING_DIRECTORY|COMMENT)$")
      set(keyword ${arg})
      if(arg STREQUAL "COMMAND")
        list(APPEND runs --run)
        set(first_word TRUE)
      elseif(arg STREQUAL "CHECK")
        list(APPEND checks COMMAND)
      endif()
    elseif(keyword STREQUAL "OUTPUT")
      list(APPEND outputs ${arg})
    elseif(keyword STREQUAL "OUTPUT_FOLDERS")
      list(APPEND output_folders ${arg})
    elseif(keyword STREQUAL "COMMAND")
      if(first_word AND TARGET ${arg})
        # A program of this build: run by its file, and a dependency, as add_custom_command does.
        list(APPEND runs $<TARGET_FILE:${arg}>)
        list(APPEND depends ${arg})
      else()
        list(APPEND runs ${arg})
        # A source file named on the command line is in the key; ninja reruns the step when it changes
        # too. Files of the build folder (outputs, or files another step makes) are named by the caller.
        string(FIND "${arg}" "${CMAKE_BINARY_DIR}/" in_build)
        if(NOT first_word AND IS_ABSOLUTE "${arg}" AND in_build EQUAL -1 AND EXISTS "${arg}"
           AND NOT IS_DIRECTORY "${arg}")
          list(APPEND depends ${arg})
        endif()
      endif()
      set(first_word FALSE)
    elseif(keyword STREQUAL "CHECK")
      list(APPEND checks ${arg})
    elseif(keyword STREQUAL "INPUTS")
      list(APPEND inputs ${arg})
    elseif(keyword STREQUAL "TOOLS")
      list(APPEND tools ${arg})
    elseif(keyword STREQUAL "DEPENDS")
      list(APPEND depends ${arg})
    elseif(keyword STREQUAL "DEPFILE")
      set(depfile ${arg})
    elseif(keyword STREQUAL "WORKING_DIRECTORY")
      set(workdir ${arg})
    elseif(keyword STREQUAL "COMMENT")
      set(comment ${arg})
    endif()
  endforeach()

  set(command ${DWG_FIXTURE_PYTHON3} ${DWG_FIXTURE_CACHE_SCRIPT} --build-dir ${CMAKE_BINARY_DIR}
      --source-dir ${PROJECT_SOURCE_DIR} --workdir ${workdir})
  foreach(output IN LISTS output_folders outputs)
    list(APPEND command --output ${output})
  endforeach()
  foreach(input IN LISTS inputs)
    list(APPEND command --input ${input})
  endforeach()
  foreach(tool IN LISTS tools)
    if(TARGET ${tool})
      list(APPEND command --tool $<TARGET_FILE:${tool}>)
      list(APPEND depends ${tool})
    else()
      list(APPEND command --tool ${tool})
    endif()
  endforeach()
  set(depfile_args "")
  if(depfile)
    list(APPEND command --depfile ${depfile})
    set(depfile_args DEPFILE ${depfile})
  endif()
  # Folders named as inputs are hashed whole; ninja only sees the files named.
  set(input_files "")
  foreach(input IN LISTS inputs)
    if(NOT IS_DIRECTORY ${input})
      list(APPEND input_files ${input})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${command} ${runs}
    ${checks}
    DEPENDS ${input_files} ${depends} ${DWG_FIXTURE_CACHE_SCRIPT}
    ${depfile_args}
    WORKING_DIRECTORY ${workdir}
    COMMENT "${comment}"
    VERBATIM)
endfunction()
