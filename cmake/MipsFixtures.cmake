# dwg_add_mips_fixture(<name> SOURCES <c files...> [N32])
# Cross-compiles freestanding C fixtures for the VR4300 at -O0, -O2 and -Os, each into:
#   <name>-<opt>.elf        linked at 0x80000400 (ROM offset 0x1000) with --emit-relocs, for the
#                           recompiler, the cartridge builder and the ELF reader
#   <name>-<opt>.z64        that program wrapped into a 1 MB big-endian cartridge image
#   <name>-<opt>.qemu       the same code as a static Linux program printing its results (qemu-mips)
# and with N32 also <name>-<opt>-n32.elf and <name>-<opt>-n32.qemu, built for the n32 ABI so the
# 64-bit instructions appear (qemu-mipsn32). Outputs go to ${CMAKE_CURRENT_BINARY_DIR}/<name>/; the
# custom target <name> builds them all. Each fixture program defines fixture_main (fixture.h).

# The fixture runtime lives with the test cartridge, whose game reports through the same fixture.h.
set(DWG_MIPS_RUNTIME_DIR ${CMAKE_CURRENT_LIST_DIR}/../src/test_cartridge/mips_runtime)
set(DWG_MIPS_OPT_LEVELS O0 O2 Os)

function(dwg_add_mips_fixture name)
  cmake_parse_arguments(arg "N32" "" "SOURCES" ${ARGN})
  find_program(DWG_MIPS_GCC mips-linux-gnu-gcc REQUIRED)
  # What the compiler driver runs besides itself, for the fixture cache's key: its compiler proper,
  # assembler and linker (the libgcc it links comes with the driver's package and version).
  execute_process(COMMAND ${DWG_MIPS_GCC} -print-prog-name=cc1 OUTPUT_VARIABLE mips_cc1 OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(DWG_MIPS_AS mips-linux-gnu-as REQUIRED)
  find_program(DWG_MIPS_LD mips-linux-gnu-ld REQUIRED)
  set(dwg_mips_toolchain ${DWG_MIPS_AS} ${DWG_MIPS_LD})
  if(IS_ABSOLUTE "${mips_cc1}")
    list(APPEND dwg_mips_toolchain ${mips_cc1})
  endif()

  set(rt ${DWG_MIPS_RUNTIME_DIR})
  set(common_flags -march=vr4300 -mfix4300 -mno-abicalls -fno-pic -G0 -mno-check-zero-division
      -ffreestanding -fno-builtin -nostdlib -no-pie -Wall -Wextra -I${rt})
  set(bare_runtime ${rt}/bare_start.S ${rt}/bare_runtime.c ${rt}/compiler_support.c)
  set(bare_link -T ${rt}/bare.ld -Wl,--emit-relocs -Wl,--build-id=none)
  set(qemu_runtime ${rt}/qemu_runtime.c ${rt}/compiler_support.c)
  set(qemu_link -static -Wl,-e,__start -Wl,--build-id=none)

  set(sources)
  foreach(src IN LISTS arg_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    list(APPEND sources ${abs})
  endforeach()
  set(deps ${sources} ${bare_runtime} ${qemu_runtime} ${rt}/bare.ld ${rt}/fixture.h)

  set(abis o32)
  if(arg_N32)
    list(APPEND abis n32)
  endif()

  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  set(outputs)
  foreach(abi IN LISTS abis)
    if(abi STREQUAL "o32")
      set(abi_flags -mabi=32 -mfp32)
      set(suffix "")
    else()
      set(abi_flags -mabi=n32)
      set(suffix "-n32")
    endif()
    foreach(opt IN LISTS DWG_MIPS_OPT_LEVELS)
      set(base ${dir}/${name}-${opt}${suffix})
      dwg_cached_command(OUTPUT ${base}.elf
        COMMAND ${DWG_MIPS_GCC} ${common_flags} ${abi_flags} -${opt} -o ${base}.elf ${sources} ${bare_runtime} ${bare_link}
        INPUTS ${deps}
        TOOLS ${dwg_mips_toolchain}
        COMMENT "MIPS fixture ${name}-${opt}${suffix}.elf")
      dwg_cached_command(OUTPUT ${base}.qemu
        COMMAND ${DWG_MIPS_GCC} ${common_flags} ${abi_flags} -${opt} -o ${base}.qemu ${sources} ${qemu_runtime} ${qemu_link}
        INPUTS ${deps}
        TOOLS ${dwg_mips_toolchain}
        COMMENT "MIPS fixture ${name}-${opt}${suffix}.qemu")
      list(APPEND outputs ${base}.elf ${base}.qemu)
      if(abi STREQUAL "o32")
        string(TOUPPER "${name}" internal_name)
        dwg_cached_command(OUTPUT ${base}.z64
          COMMAND $<TARGET_FILE:make_cartridge> ${base}.elf ${base}.z64 ${internal_name} 0x100000 z64
          INPUTS ${base}.elf
          DEPENDS make_cartridge
          COMMENT "Cartridge ${name}-${opt}.z64")
        list(APPEND outputs ${base}.z64)
      endif()
    endforeach()
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
endfunction()

# dwg_native_rom_command(<folder> <comment>): the synthetic game image of the native definitions
# (src/test_cartridge/tools/native_rom.py), with its golden record and fault patches, written into
# <folder> through the fixture cache: its key covers the generator, its imported modules (the
# texture model and Python's xxhash) and the MIPS assembler and objcopy it runs.
function(dwg_native_rom_command dir comment)
  find_program(DWG_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(NOT DWG_PYTHON3)
    find_program(DWG_PYTHON3 python3 REQUIRED)
  endif()
  find_program(DWG_MIPS_AS mips-linux-gnu-as REQUIRED)
  find_program(DWG_MIPS_OBJCOPY mips-linux-gnu-objcopy REQUIRED)
  execute_process(COMMAND ${DWG_PYTHON3} -c "import os, xxhash; print(os.path.dirname(xxhash.__file__))"
    OUTPUT_VARIABLE xxhash_module OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE xxhash_found)
  if(NOT xxhash_found EQUAL 0)
    message(FATAL_ERROR "The synthetic game image needs Python's xxhash module (python3-xxhash)")
  endif()
  set(tools ${PROJECT_SOURCE_DIR}/src/test_cartridge/tools)
  dwg_cached_command(OUTPUT ${dir}/native_rom.bin ${dir}/native_rom.faults ${dir}/native_rom.many_tiles
    OUTPUT_FOLDERS ${dir}
    COMMAND ${DWG_PYTHON3} ${tools}/native_rom.py ${dir}
    INPUTS ${tools}/native_rom.py ${tools}/rom_textures.py ${xxhash_module}
    TOOLS ${DWG_MIPS_AS} ${DWG_MIPS_OBJCOPY}
    COMMENT "${comment}")
endfunction()
