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
      add_custom_command(OUTPUT ${base}.elf
        COMMAND ${DWG_MIPS_GCC} ${common_flags} ${abi_flags} -${opt} -o ${base}.elf ${sources} ${bare_runtime} ${bare_link}
        DEPENDS ${deps}
        COMMENT "MIPS fixture ${name}-${opt}${suffix}.elf"
        VERBATIM)
      add_custom_command(OUTPUT ${base}.qemu
        COMMAND ${DWG_MIPS_GCC} ${common_flags} ${abi_flags} -${opt} -o ${base}.qemu ${sources} ${qemu_runtime} ${qemu_link}
        DEPENDS ${deps}
        COMMENT "MIPS fixture ${name}-${opt}${suffix}.qemu"
        VERBATIM)
      list(APPEND outputs ${base}.elf ${base}.qemu)
      if(abi STREQUAL "o32")
        string(TOUPPER "${name}" internal_name)
        add_custom_command(OUTPUT ${base}.z64
          COMMAND make_cartridge ${base}.elf ${base}.z64 ${internal_name} 0x100000 z64
          DEPENDS ${base}.elf make_cartridge
          COMMENT "Cartridge ${name}-${opt}.z64"
          VERBATIM)
        list(APPEND outputs ${base}.z64)
      endif()
    endforeach()
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
endfunction()
