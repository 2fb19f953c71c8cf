# dwg_add_test_mod(<name> DESCRIPTION <json> GAME_ELF <elf> [GAME_ROM <z64>] [GAME_TARGET <target>]
#                  [SOURCES <MIPS C/asm files...>] [FOLDER] [ELF_ONLY] [PACKAGE_NAME <file>])
# A test mod built from MIPS sources with the test toolchain's fixture flags, linked by a script the
# test-mod builder writes (the mod's sections at its base or fixed addresses, the game's names at
# the game's addresses, imports and events at addresses of their own), then turned into a package
# <PACKAGE_NAME, default <name>.nrm> or, with FOLDER, a mod folder <name>, in
# ${CMAKE_CURRENT_BINARY_DIR}/test_mods/. A mod without SOURCES has no code (a ROM patch mod, say).
# ELF_ONLY stops after linking, for mods the tests hand to the builder themselves. The target
# <name> builds it all; its properties DWG_TEST_MOD_ELF and DWG_TEST_MOD_OUTPUT name the results, and
# DWG_TEST_MOD_OBJECTS the compiled sources (for reference programs built from the same code).
set(DWG_TEST_MOD_FLAGS -march=vr4300 -mfix4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -mno-check-zero-division
    -ffreestanding -fno-builtin -nostdlib -fno-common -O2 -Wall -Wextra)

function(dwg_add_test_mod name)
  cmake_parse_arguments(arg "FOLDER;ELF_ONLY" "DESCRIPTION;GAME_ELF;GAME_ROM;GAME_TARGET;PACKAGE_NAME" "SOURCES" ${ARGN})
  find_program(DWG_MIPS_GCC mips-linux-gnu-gcc REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/test_mods)
  set(work ${dir}/${name}.build)
  file(MAKE_DIRECTORY ${work})
  get_filename_component(description ${arg_DESCRIPTION} ABSOLUTE)
  set(game_deps ${arg_GAME_ELF})
  if(arg_GAME_TARGET)
    list(APPEND game_deps ${arg_GAME_TARGET})
  endif()

  set(elf "-")
  set(outputs)
  set(objects)
  if(arg_SOURCES)
    foreach(src IN LISTS arg_SOURCES)
      get_filename_component(abs ${src} ABSOLUTE)
      get_filename_component(stem ${src} NAME_WE)
      add_custom_command(OUTPUT ${work}/${stem}.o
        COMMAND ${DWG_MIPS_GCC} ${DWG_TEST_MOD_FLAGS} -c ${abs} -o ${work}/${stem}.o
        DEPENDS ${abs}
        COMMENT "Test mod ${name}: ${stem}.o"
        VERBATIM)
      list(APPEND objects ${work}/${stem}.o)
    endforeach()
    add_custom_command(OUTPUT ${work}/mod.ld
      COMMAND test_mod_builder script ${description} ${arg_GAME_ELF} ${work}/mod.ld
      DEPENDS test_mod_builder ${description} ${game_deps}
      COMMENT "Test mod ${name}: linker script"
      VERBATIM)
    set(elf ${work}/mod.elf)
    # No entry point: a mod is entered through its exports, callbacks and hooks.
    add_custom_command(OUTPUT ${elf}
      COMMAND ${DWG_MIPS_GCC} ${DWG_TEST_MOD_FLAGS} -no-pie -T ${work}/mod.ld -Wl,--emit-relocs -Wl,--build-id=none
              -Wl,--entry=0 -o ${elf} ${objects}
      DEPENDS ${objects} ${work}/mod.ld
      COMMENT "Test mod ${name}: mod.elf"
      VERBATIM)
    list(APPEND outputs ${elf})
  endif()

  set(output "")
  if(NOT arg_ELF_ONLY)
    set(rom "-")
    if(arg_GAME_ROM)
      set(rom ${arg_GAME_ROM})
    endif()
    if(arg_FOLDER)
      set(output ${dir}/${name})
      set(mode folder)
      set(stamp ${work}/folder.stamp)
    else()
      set(package ${name}.nrm)
      if(arg_PACKAGE_NAME)
        set(package ${arg_PACKAGE_NAME})
      endif()
      set(output ${dir}/${package})
      set(mode package)
      set(stamp ${output})
    endif()
    set(elf_deps)
    if(arg_SOURCES)
      set(elf_deps ${elf})
    endif()
    set(stamp_command)
    if(arg_FOLDER)
      set(stamp_command COMMAND ${CMAKE_COMMAND} -E touch ${stamp})
    endif()
    add_custom_command(OUTPUT ${stamp}
      COMMAND test_mod_builder ${mode} ${description} ${elf} ${arg_GAME_ELF} ${rom} ${output}
      ${stamp_command}
      DEPENDS test_mod_builder ${description} ${elf_deps} ${game_deps}
      COMMENT "Test mod ${name}: ${mode}"
      VERBATIM)
    list(APPEND outputs ${stamp})
  endif()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set_target_properties(${name} PROPERTIES DWG_TEST_MOD_ELF "${elf}" DWG_TEST_MOD_OUTPUT "${output}"
                                           DWG_TEST_MOD_OBJECTS "${objects}")
endfunction()
