# cmake -DOUTPUT=FILE.cpp -DNAMESPACE=NS -DVARIABLE=NAME -DENTRIES="name=path;..." -P EmbedFiles.cmake
#
# Writes a C++ source that holds each file's bytes under its name:
#   extern const std::vector<std::pair<std::string_view, std::string_view>> NS::NAME;
# so that a program carries the files it writes out, wherever it is installed.
set(body "")
foreach(entry IN LISTS ENTRIES)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} name)
  math(EXPR start "${split} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" content HEX)
  # Hex escapes, sixty bytes a line: any content, no delimiter to clash with.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" content "${content}")
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){60})" "\\1\"\n    \"" content "${content}")
  file(SIZE "${path}" size)
  string(APPEND body "    {\"${name}\", std::string_view(\n    \"${content}\", ${size})},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the files it names; do not edit.
#include <string_view>
#include <utility>
#include <vector>

namespace ${NAMESPACE} {
extern const std::vector<std::pair<std::string_view, std::string_view>> ${VARIABLE};
const std::vector<std::pair<std::string_view, std::string_view>> ${VARIABLE} = {
${body}};
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
