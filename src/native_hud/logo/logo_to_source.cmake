# Converts the title logo drawing into a C++ source holding its RGBA bytes.
#   cmake -DDRAWING=<title_logo.txt> -DOUTPUT=<title_logo_pixels.cpp> -P logo_to_source.cmake
# Any line of another width, a row count other than 13 or a character without a palette entry stops
# the build.
set(width 32)
set(height 13)
file(STRINGS ${DRAWING} lines)
set(bytes "")
set(rows 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^= (.) ([0-9]+) ([0-9]+) ([0-9]+) ([0-9]+)$")
    set("colour_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, ${CMAKE_MATCH_4}, ${CMAKE_MATCH_5}")
    foreach(channel ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5})
      if(channel GREATER 255)
        message(FATAL_ERROR "${DRAWING}: palette value ${channel} is above 255")
      endif()
    endforeach()
    continue()
  endif()
  string(LENGTH "${line}" length)
  if(NOT length EQUAL width)
    message(FATAL_ERROR "${DRAWING}: row ${rows} is ${length} pixels wide, not ${width}")
  endif()
  string(APPEND bytes "    ")
  foreach(index RANGE 0 31)
    string(SUBSTRING "${line}" ${index} 1 pixel)
    if(pixel STREQUAL ".")
      string(APPEND bytes "0, 0, 0, 0, ")
    elseif(DEFINED "colour_${pixel}")
      string(APPEND bytes "${colour_${pixel}}, ")
    else()
      message(FATAL_ERROR "${DRAWING}: row ${rows} uses '${pixel}', which the palette does not define")
    endif()
  endforeach()
  string(APPEND bytes "\n")
  math(EXPR rows "${rows} + 1")
endforeach()
if(NOT rows EQUAL height)
  message(FATAL_ERROR "${DRAWING}: ${rows} rows, not ${height}")
endif()
file(WRITE ${OUTPUT}.new
"// Generated from the title logo drawing at build time; do not edit.
#include \"native_hud/title_logo.hpp\"

namespace dwg::branding {

const std::array<uint8_t, logo_bytes> pixels = {
${bytes}};

} // namespace dwg::branding
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
