# The window is painted in the page's own background colour until the page
# paints, so that nothing flashes between the two. The colours are read from
# the page's style sheets when the build is configured, so a changed sheet
# cannot leave the window a shade apart; editing either reconfigures.

# The value of the first `--bg-color: #rrggbb` declaration in `sheet`.
function(_larkspen_background_of sheet out_var)
  file(READ "${sheet}" css)
  string(REGEX MATCH "--bg-color:[ \t]*#([0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F])[ \t]*;" found "${css}")
  if(NOT found)
    message(FATAL_ERROR "${sheet} gives --bg-color no #rrggbb value")
  endif()
  string(TOLOWER "#${CMAKE_MATCH_1}" colour)
  set(${out_var} "${colour}" PARENT_SCOPE)
endfunction()

# larkspen_page_colours(<light sheet> <dark sheet> <header out>)
function(larkspen_page_colours light_sheet dark_sheet header)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${light_sheet}" "${dark_sheet}")
  _larkspen_background_of("${light_sheet}" light)
  _larkspen_background_of("${dark_sheet}" dark)
  _larkspen_write_if_changed("${header}" "// Made from the page's style sheets when the build is configured.\n\
#pragma once\n\n#include <string_view>\n\nnamespace larkspen::page_colours {\n\n\
// The page's background, light and dark (--bg-color).\n\
inline constexpr std::string_view light_background = \"${light}\";\n\
inline constexpr std::string_view dark_background = \"${dark}\";\n\n\
}  // namespace larkspen::page_colours\n")
endfunction()
