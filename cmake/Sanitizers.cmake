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
endif()
