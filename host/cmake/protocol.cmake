# The page and the host read one file for the names they share: the
# program's command names and the codes a refusal carries. At configure time
# it becomes a C++ header of string constants for the host, and the bridge
# script gets the codes written into it. Editing either file reconfigures.

# Writes `content` to `path` only when it differs, so that an unchanged file
# rebuilds nothing.
function(_larkspen_write_if_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

# The constants of one member of the protocol object (`group`) as a C++
# namespace: each key in snake_case names its value, and `all` lists them.
function(_larkspen_protocol_namespace protocol group namespace out_var)
  string(JSON count LENGTH "${protocol}" ${group})
  if(count EQUAL 0)
    message(FATAL_ERROR "the protocol file lists no ${group}")
  endif()
  set(constants "")
  set(names "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON key MEMBER "${protocol}" ${group} ${i})
    string(JSON value GET "${protocol}" ${group} "${key}")
    string(REGEX REPLACE "([A-Z])" "_\\1" id "${key}")
    string(TOLOWER "${id}" id)
    # Checked here so that neither a name nor a value needs escaping in C++.
    if(NOT id MATCHES "^[a-z][a-z0-9_]*$")
      message(FATAL_ERROR "protocol ${group}: \"${key}\" makes no C++ name")
    endif()
    if(NOT value MATCHES "^[A-Za-z0-9_.-]+$")
      message(FATAL_ERROR "protocol ${group}: \"${value}\" holds characters a name cannot")
    endif()
    string(APPEND constants "inline constexpr std::string_view ${id} = \"${value}\";\n")
    string(APPEND names "    ${id},\n")
  endforeach()
  set(${out_var} "namespace ${namespace} {\n\n${constants}\ninline constexpr std::string_view all[] = {\n${names}};\n\n}  // namespace ${namespace}\n" PARENT_SCOPE)
endfunction()

# larkspen_protocol(<protocol.json> <header out> <bridge script in> <bridge script out>)
function(larkspen_protocol protocol_json header bridge_in bridge_out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${protocol_json}" "${bridge_in}")
  file(READ "${protocol_json}" protocol)

  _larkspen_protocol_namespace("${protocol}" commands command commands)
  _larkspen_protocol_namespace("${protocol}" builtins builtin builtins)
  _larkspen_protocol_namespace("${protocol}" errors error errors)
  _larkspen_protocol_namespace("${protocol}" encodings encoding encodings)
  _larkspen_write_if_changed("${header}" "// Made from ${protocol_json} when the build is configured.\n\
#pragma once\n\n#include <string_view>\n\nnamespace larkspen::protocol {\n\n\
// The program's own commands (the built-ins, \"facility.operation\", are not among them).\n${commands}\n\
// The host's built-ins that the page names in its own code.\n${builtins}\n\
// The code of every refusal the page may receive.\n${errors}\n\
// The names of the text encodings a text file is read and written in.\n${encodings}\n}  // namespace larkspen::protocol\n")

  # The bridge makes some refusals itself; it takes their codes from here.
  string(JSON error_object GET "${protocol}" errors)
  file(READ "${bridge_in}" script)
  set(marker "/* protocol errors */ {}")
  string(FIND "${script}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${bridge_in} has no \"${marker}\" for the refusal codes")
  endif()
  string(REPLACE "${marker}" "${error_object}" script "${script}")
  _larkspen_write_if_changed("${bridge_out}" "${script}")
endfunction()
