# DWG_SANITIZE selects one sanitizer set for the whole tree:
#   address  AddressSanitizer with UndefinedBehaviorSanitizer (the main test build)
#   thread   ThreadSanitizer (the build of the tests labelled "threads")
set(DWG_SANITIZE "" CACHE STRING "Sanitizer set: empty, address or thread")
set_property(CACHE DWG_SANITIZE PROPERTY STRINGS "" address thread)

if(DWG_SANITIZE STREQUAL "address")
  set(dwg_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(DWG_SANITIZE STREQUAL "thread")
  set(dwg_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT DWG_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown DWG_SANITIZE value '${DWG_SANITIZE}' (use address or thread)")
endif()

if(dwg_sanitize_flags)
  add_compile_options(${dwg_sanitize_flags})
  add_link_options(${dwg_sanitize_flags})
  # The instrumented programs are a few hundred megabytes each; lld links them about three times as
  # fast as the default linker, and a test build links several hundred of them.
  find_program(DWG_LLD ld.lld)
  if(DWG_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# An instrumented position-independent program spends most of its start applying millions of
# relocations (every pointer in its data, the sanitizer's own tables of globals among them), and the
# test suite starts thousands of them: linked at a fixed address they start in half the time. The
# objects stay position-independent (some are linked into loadable modules as well). The
# AddressSanitizer build is a test build whose checks do not depend on the address space's layout,
# and it starts nearly every test; the ThreadSanitizer build keeps the default.
if(DWG_SANITIZE STREQUAL "address")
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
