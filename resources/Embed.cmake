# Turns the resources named in MANIFEST into one C++ source, OUTPUT, holding
# their bytes and a table of name, kind and data. Run with cmake -P.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WriteIfChanged.cmake)
file(STRINGS ${MANIFEST} lines)
set(arrays "")
set(table "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 3)
    message(FATAL_ERROR "${MANIFEST}: expected 'name kind file' in: ${line}")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 kind)
  list(GET fields 2 path)
  file(READ ${SOURCE_DIR}/${path} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Break the array into lines of 32 bytes.
    string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
  endif()
  string(APPEND arrays "// ${path}\nconst unsigned char kData${count}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND table "    {\"${name}\", \"${kind}\", kData${count}, ${size}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  set(table "    {nullptr, nullptr, nullptr, 0},\n")
endif()
set(source "// Generated from ${MANIFEST} by Embed.cmake; do not edit.
#include \"resources/Resources.h\"

namespace {

${arrays}} // namespace

namespace Resources {

extern const BuiltIn kBuiltIn[] = {
${table}};
extern const size_t kBuiltInCount = ${count};

} // namespace Resources
")
write_if_changed(${OUTPUT} "${source}")
