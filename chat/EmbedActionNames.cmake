# Turns the action-name rows of INPUT into one C++ source, OUTPUT, holding them
# as a constant array. Run with cmake -P. Any line it cannot read stops it
# before OUTPUT is written.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/WriteIfChanged.cmake)

set(categories Building Unit Research UnitAbility Order AbilityOrder AutocastOn
    AutocastOff Revive UseItem MoveItem Item Neutral HeroSkill)
set(flag_names Report SkipFirst FirstOnly Filtered Hidden)
set(kinds 0x00 0x10 0x11 0x12 0x13 0xFF)

function(fail reason line)
  message(FATAL_ERROR "${INPUT}: ${reason} in: ${line}")
endfunction()

file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  # The name runs to the last quote, so a quote inside it is caught below.
  if(NOT line MATCHES "^([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]+([^ \t\"]+)[ \t]+\"(.*)\"[ \t]*$")
    fail("malformed line" "${line}")
  endif()
  set(id ${CMAKE_MATCH_1})
  set(kind ${CMAKE_MATCH_2})
  set(race ${CMAKE_MATCH_3})
  set(category ${CMAKE_MATCH_4})
  set(flags ${CMAKE_MATCH_5})
  set(name "${CMAKE_MATCH_6}")

  if(id MATCHES "^[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]$")
    # The characters in big-endian order: 'hfoo' is 0x68666f6f.
    string(HEX "${id}" hex)
    set(value "0x${hex}u /* ${id} */")
  elseif(id MATCHES "^0x000D([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])$")
    math(EXPR order "0x${CMAKE_MATCH_1}")
    if(order LESS 3 OR order GREATER 704)
      fail("order id out of range" "${line}")
    endif()
    set(value "${id}u")
  else()
    fail("bad id" "${line}")
  endif()

  if(NOT kind IN_LIST kinds)
    fail("unknown kind" "${line}")
  endif()
  if(NOT race MATCHES "^[0-5]$")
    fail("unknown race" "${line}")
  endif()
  if(NOT category IN_LIST categories)
    fail("unknown category" "${line}")
  endif()

  if(flags STREQUAL "-")
    set(flag_code "0")
  else()
    string(REPLACE "|" ";" named "${flags}")
    set(flag_code "")
    foreach(flag IN LISTS named)
      if(NOT flag IN_LIST flag_names)
        fail("unknown flag '${flag}'" "${line}")
      endif()
      if(flag_code)
        string(APPEND flag_code " | ")
      endif()
      string(APPEND flag_code "ActionNameFlags::${flag}")
    endforeach()
    if(NOT flag_code)
      fail("empty flags" "${line}")
    endif()
  endif()

  if(name MATCHES "[\"\\\\]")
    fail("quote or backslash in the name" "${line}")
  endif()

  string(APPEND rows
         "    {${value}, ${kind}, ${race}, \"${name}\", ActionCategory::${category}, ${flag_code}},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no rows")
endif()

set(source "// Generated from ${INPUT} by EmbedActionNames.cmake; do not edit.
#include \"chat/ActionNameData.h\"

extern const ActionNameRow kActionNameRows[] = {
${rows}};
extern const size_t kActionNameRowCount = ${count};
")
write_if_changed(${OUTPUT} "${source}")
