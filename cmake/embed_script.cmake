# Run by the build (cmake -P): turns a script of the pages into a header with
# its text and the hash that the page's Content-Security-Policy names, so
# that the page runs that script and no other.
#   -DINPUT=file.js -DOUTPUT=file.h -DNAME=kSomeScript
# Bytes that would end the page's <script> element or the raw string early,
# or change between the file and the string (a CR), stop the build.

function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" length)
  set(result "")
  set(i 0)
  while(i LESS length)
    math(EXPR left "${length} - ${i}")
    if(left GREATER_EQUAL 6)
      string(SUBSTRING "${hex}" ${i} 6 group)
      set(pad 0)
    elseif(left EQUAL 4)
      string(SUBSTRING "${hex}" ${i} 4 group)
      string(APPEND group "00")
      set(pad 1)
    else()
      string(SUBSTRING "${hex}" ${i} 2 group)
      string(APPEND group "0000")
      set(pad 2)
    endif()
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 digit)
      string(APPEND result "${digit}")
    endforeach()
    if(pad EQUAL 1)
      string(REGEX REPLACE ".$" "=" result "${result}")
    elseif(pad EQUAL 2)
      string(REGEX REPLACE "..$" "==" result "${result}")
    endif()
    math(EXPR i "${i} + 6")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${INPUT}" text)
string(TOLOWER "${text}" lower)
string(FIND "${lower}" "</script" at_end_tag)
string(FIND "${text}" ")morvane\"" at_delimiter)
string(FIND "${text}" "\r" at_cr)
if(NOT at_end_tag EQUAL -1 OR NOT at_delimiter EQUAL -1 OR NOT at_cr EQUAL -1)
  message(FATAL_ERROR "${INPUT}: holds \"</script\", \")morvane\\\"\" or a CR")
endif()
file(SHA256 "${INPUT}" digest)
hex_to_base64("${digest}" hash)
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Made by the build from ${source_name} (cmake/embed_script.cmake): not to be edited.\n"
  "#pragma once\n\n#include <string_view>\n\nnamespace morvane {\n\n"
  "inline constexpr std::string_view ${NAME} = R\"morvane(${text})morvane\";\n"
  "inline constexpr std::string_view ${NAME}Hash = \"sha256-${hash}\";\n\n"
  "}  // namespace morvane\n")
# Only a changed header is rewritten, so an unchanged script rebuilds nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
