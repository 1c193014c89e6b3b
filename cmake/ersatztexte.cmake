# Writes the setup's built-in German texts: for every text the setup asks for (the list
# src/formats/used_texts.inc), its wording from the shipped text source data/texte.tsv, so
# that a message shown before any text file could be loaded is never blank and never says
# something else than the shipped file would.
#   cmake -DTEXTS=<texte.tsv> -DUSED=<used_texts.inc> -DOUT=<ersatztexte.inc> -P ersatztexte.cmake
# The output is the body of an array initialiser: {'E', 9403, "..."_cp},
cmake_minimum_required(VERSION 3.25)

# Lines as list items; ";" and brackets in a text would split or join items, so they
# travel as placeholders and come back when a line is written.
function(lines_of file out)
  file(READ "${file}" content)
  string(REPLACE ";" "<wx-semicolon>" content "${content}")
  string(REPLACE "[" "<wx-open>" content "${content}")
  string(REPLACE "]" "<wx-close>" content "${content}")
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

lines_of("${USED}" used_lines)
set(used "")
foreach(line IN LISTS used_lines)
  if(line MATCHES "^[ \t]*{'([A-Z])', *([0-9]+)}")
    list(APPEND used "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT used)
  message(FATAL_ERROR "${USED}: no texts listed")
endif()

lines_of("${TEXTS}" text_lines)
set(body "// Made by cmake/ersatztexte.cmake from data/texte.tsv; edit that file instead.\n")
set(found "")
foreach(line IN LISTS text_lines)
  if(NOT line MATCHES "^([A-Z])\t([0-9]+)\t(.*)$")
    continue()
  endif()
  set(key "${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
  set(letter "${CMAKE_MATCH_1}")
  set(number "${CMAKE_MATCH_2}")
  set(text "${CMAKE_MATCH_3}")
  # The first record of a number is the one the lookup finds.
  if(NOT key IN_LIST used OR key IN_LIST found)
    continue()
  endif()
  list(APPEND found "${key}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "<wx-semicolon>" ";" text "${text}")
  string(REPLACE "<wx-open>" "[" text "${text}")
  string(REPLACE "<wx-close>" "]" text "${text}")
  string(APPEND body "{'${letter}', ${number}, \"${text}\"_cp},\n")
endforeach()

set(missing "")
foreach(key IN LISTS used)
  if(NOT key IN_LIST found)
    list(APPEND missing "${key}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "${TEXTS}: no text for ${missing}, which the setup uses")
endif()

file(WRITE "${OUT}" "${body}")
