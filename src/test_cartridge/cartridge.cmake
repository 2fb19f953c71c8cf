# The test cartridge's build rules, shared by the program component (the cartridge the program
# carries) and the cartridge tests (a second build compared with the first, and the qemu references
# made from the very same objects). Included from both folders; every path is relative to this file.
find_program(DWG_MIPS_GCC mips-linux-gnu-gcc REQUIRED)

set(cart_source_dir ${CMAKE_CURRENT_LIST_DIR})
set(cart_game_dir ${cart_source_dir}/game)
set(cart_runtime_dir ${cart_source_dir}/mips_runtime)
set(cart_internal_name "DWG TEST CART")
set(cart_flags -march=vr4300 -mfix4300 -mabi=32 -mfp32 -mno-abicalls -fno-pic -G0 -mno-check-zero-division
    -ffreestanding -fno-builtin -nostdlib -fno-common -O2 -Wall -Wextra -Werror -I${cart_game_dir} -I${cart_runtime_dir})
# The overlay reaches the main code and itself through full addresses only, and keeps no .bss.
set(cart_overlay_flags -mlong-calls -fno-zero-initialized-in-bss)
set(cart_game_sources boot.S fixed.S effect_spans.S rsp_audio.S gfx_microcode.S runlink_entry.S patch_sites.S hook_zone.S
    weapon_zone.S mission_zone.S lives_zone.S presentation_zone.S sequence_zone.S modern_input_zone.S camera_zone.S matrix_zone.S
    wide_int.S cpu_effects.S frame_zone.S root_loops.S player_zone.S
    console.c compute.c compute_table.c runlink.c runlink_relocate.c memory.c main.c libc.c boot_stack.c overlay.c
    sound.c audio_stream.c frame_draw.c hook_calls.c tribal_classifier.c camera_selector.c camera_pass.c fine_aim_handler.c action_travel.c player_control.c
    hud_frame.c font_list.c font_zone.S texture_load.c)
file(GLOB cart_headers ${cart_game_dir}/*.h)
find_program(DWG_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT DWG_PYTHON3)
  find_program(DWG_PYTHON3 python3 REQUIRED)
endif()
# The native game definitions the cartridge carries come from the synthetic image generator, which
# the native HUD's tests run too.
set(cart_definitions_inputs ${cart_source_dir}/tools/cart_definitions.py ${cart_source_dir}/tools/native_rom.py
    ${cart_source_dir}/tools/rom_textures.py)
file(GLOB_RECURSE cart_bundle_inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bundle/*)

# dwg_build_test_cartridge(<target> <folder>): everything the program needs, built from the sources
# into <folder>: the game (and its objects, in <folder>/obj), its cartridge and image recipe, the
# recompiler configurations (cpu.toml with the addresses of the game's own hook sites filled in,
# rsp.toml and the relocatable section list, in <folder>/config) and the test kit (<folder>/kit.zip).
function(dwg_build_test_cartridge target dir)
  file(MAKE_DIRECTORY ${dir}/obj)
  set(objects)
  foreach(src IN LISTS cart_game_sources)
    get_filename_component(stem ${src} NAME_WE)
    set(extra)
    if(stem STREQUAL "overlay")
      set(extra ${cart_overlay_flags})
    elseif(stem STREQUAL "tribal_classifier")
      set(extra -O0) # a frame on the stack, as the game's own classification routine has
    elseif(stem STREQUAL "camera_selector")
      set(extra -fno-optimize-sibling-calls) # the owner routines are called, never jumped to
    endif()
    add_custom_command(OUTPUT ${dir}/obj/${stem}.o
      COMMAND ${DWG_MIPS_GCC} ${cart_flags} ${extra} -c ${cart_game_dir}/${src} -o ${dir}/obj/${stem}.o
      DEPENDS ${cart_game_dir}/${src} ${cart_headers} ${cart_runtime_dir}/fixture.h
      COMMENT "Test game ${stem}.o"
      VERBATIM)
    list(APPEND objects ${dir}/obj/${stem}.o)
  endforeach()

  set(link ${DWG_MIPS_GCC} ${cart_flags} -no-pie -T ${cart_game_dir}/game.ld -Wl,--emit-relocs -Wl,--build-id=none)
  add_custom_command(OUTPUT ${dir}/game.elf
    COMMAND ${link} -o ${dir}/game.elf ${objects}
    DEPENDS ${objects} ${cart_game_dir}/game.ld
    COMMENT "Test game game.elf"
    VERBATIM)
  # The same game with its overlay linked where the relocation tests move it.
  add_custom_command(OUTPUT ${dir}/game-moved.elf
    COMMAND ${link} -Wl,--defsym=OVERLAY_LINK=0x80410000 -o ${dir}/game-moved.elf ${objects}
    DEPENDS ${objects} ${cart_game_dir}/game.ld
    COMMENT "Test game game-moved.elf"
    VERBATIM)
  # The synthetic native game definitions, at the ROM offsets the game's data lies at; the cartridge
  # builder refuses any of their runs that overlaps a section of the test game.
  set(definitions ${dir}/definitions)
  add_custom_command(OUTPUT ${definitions}/definitions.segments ${definitions}/definitions.golden
                            ${definitions}/definitions.digest
    COMMAND ${DWG_PYTHON3} ${cart_source_dir}/tools/cart_definitions.py ${definitions}
    DEPENDS ${cart_definitions_inputs}
    COMMENT "Test cartridge native game definitions"
    VERBATIM)
  add_custom_command(OUTPUT ${dir}/cart.z64
    COMMAND make_cartridge ${dir}/game.elf ${dir}/cart.z64 ${cart_internal_name} 0x2000000 z64
            --overlay-list .overlay_001 @__overlay_001_relocs --segment-list ${definitions}/definitions.segments
    DEPENDS ${dir}/game.elf make_cartridge ${definitions}/definitions.segments
    COMMENT "Test cartridge cart.z64"
    VERBATIM)
  add_custom_command(OUTPUT ${dir}/image.recipe
    COMMAND make_image_recipe ${dir}/game.elf ${dir}/cart.z64 ${dir}/image.recipe
    DEPENDS ${dir}/game.elf ${dir}/cart.z64 make_image_recipe
    COMMENT "Test cartridge image.recipe"
    VERBATIM)

  set(config ${dir}/config)
  file(MAKE_DIRECTORY ${config})
  set(config_files ${config}/cpu.toml ${config}/rsp.toml ${config}/relocatable_sections.txt)
  add_custom_command(OUTPUT ${config_files}
    COMMAND fill_symbols ${dir}/game.elf ${cart_source_dir}/config/cpu.toml.in ${config}/cpu.toml
    COMMAND ${CMAKE_COMMAND} -E copy ${cart_source_dir}/config/rsp.toml
            ${cart_source_dir}/config/relocatable_sections.txt ${config}
    DEPENDS fill_symbols ${dir}/game.elf ${cart_source_dir}/config/cpu.toml.in
            ${cart_source_dir}/config/rsp.toml ${cart_source_dir}/config/relocatable_sections.txt
    COMMENT "Test cartridge recompiler configurations"
    VERBATIM)

  # The kit tree of the test profile, laid out as the embedded kit is, then packed.
  set(tree ${dir}/kit-tree)
  set(bundle ${PROJECT_SOURCE_DIR}/bundle)
  add_custom_command(OUTPUT ${dir}/kit.zip ${dir}/kit_identity.hpp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${tree}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tree}/compiler ${tree}/generators ${tree}/shader/bin ${tree}/include
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dwg_zig> ${tree}/compiler/zig
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:MipsXlatTool> ${tree}/generators/MipsXlat
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:RspXlat> ${tree}/generators/RspXlat
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dxc> ${tree}/shader/bin/dxc
    COMMAND ${CMAKE_COMMAND} -E copy ${bundle}/shader/CpuFramebufferEffectsPS.hlsl ${bundle}/shader/Formats.hlsli
            ${bundle}/shader/Random.hlsli ${tree}/shader
    COMMAND ${CMAKE_COMMAND} -E copy ${config_files} ${dir}/image.recipe ${DWG_GENERATED_BUNDLE}/imports.c
            ${bundle}/module.cpp ${tree}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${bundle}/include ${tree}/include
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${DWG_GENERATED_BUNDLE}/include ${tree}/include
    COMMAND dwg_kit_pack ${dir}/kit.zip ${dir}/kit_identity.hpp ${tree}
    DEPENDS dwg_kit_pack dwg_zig MipsXlatTool RspXlat dxc local_aot_bundle_glue ${config_files} ${dir}/image.recipe
            ${cart_bundle_inputs}
    COMMENT "Test kit kit.zip"
    VERBATIM)

  add_custom_target(${target} ALL DEPENDS ${dir}/game.elf ${dir}/game-moved.elf ${dir}/cart.z64 ${dir}/image.recipe
                                          ${config_files} ${dir}/kit.zip)
endfunction()
