# Turns the catalogues po/*.po into C++ tables (cli/catalogues.h), so that
# the programs carry their translations and nothing runs gettext at run
# time. Run as a script:
#   cmake -DPO_DIR=<dir of .po files> -DOUTPUT=<file.cpp> -P po_catalogues.cmake
#
# An entry is used when it has a msgctxt (the text's identifier) and a
# translation, and is not marked fuzzy; the header entry and the rest are
# left out, so that a text without a translation stays the program's own.
# A PO string's escapes are C's, so its quoted pieces become C++ string
# literals as they stand.

cmake_policy(VERSION 3.13)

if(NOT PO_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "po_catalogues.cmake needs -DPO_DIR and -DOUTPUT")
endif()

# A file's lines as a CMake list: semicolons and square brackets, which a
# list would read as its own syntax, are kept as placeholders until the
# pieces are written out.
function(po_lines path out)
  file(READ "${path}" content)
  string(REPLACE "\r" "" content "${content}")
  string(REPLACE ";" "@PO_SEMICOLON@" content "${content}")
  string(REPLACE "[" "@PO_OPEN@" content "${content}")
  string(REPLACE "]" "@PO_CLOSE@" content "${content}")
  string(REPLACE "\n" ";" content "${content}")
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

function(po_restore text out)
  string(REPLACE "@PO_SEMICOLON@" ";" text "${text}")
  string(REPLACE "@PO_OPEN@" "[" text "${text}")
  string(REPLACE "@PO_CLOSE@" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Empties the entry that po_catalogue's loop reads into: its fields ctxt,
# id and str (each the quoted pieces read so far), whether a msgid was
# read, whether it is fuzzy, and `field`, the name of the field a
# continuation line adds to.
macro(po_start_entry)
  set(ctxt "")
  set(id "")
  set(str "")
  set(have_id FALSE)
  set(fuzzy FALSE)
  set(field "")
endmacro()

# Appends the finished entry (the variables of po_catalogue's loop) to the
# table when it is one to use.
macro(po_finish_entry)
  if(have_id AND NOT fuzzy AND NOT ctxt STREQUAL "" AND NOT str STREQUAL "\"\"")
    if(NOT ctxt MATCHES "^\"([A-Za-z_][A-Za-z0-9_]*)\"$")
      message(FATAL_ERROR "${path}: a msgctxt that names no text: ${ctxt}")
    endif()
    set(ctxt "${CMAKE_MATCH_1}")
    if(ctxt IN_LIST seen)
      message(FATAL_ERROR "${path}: the text ${ctxt} is translated twice")
    endif()
    list(APPEND seen "${ctxt}")
    string(APPEND table "    {\"${ctxt}\",\n     ${id},\n     ${str}},\n")
    math(EXPR count "${count} + 1")
  endif()
  po_start_entry()
endmacro()

# Sets `out` to the C++ table of one catalogue, named `name`, and
# `out_count` to its number of entries.
function(po_catalogue path name out out_count)
  po_lines("${path}" lines)
  set(table "")
  set(seen "")
  set(count 0)
  po_start_entry()
  foreach(line IN LISTS lines)
    if(line MATCHES "^#,.*fuzzy")
      if(have_id)
        po_finish_entry()
      endif()
      set(fuzzy TRUE)
    elseif(line MATCHES "^#" OR line STREQUAL "")
      if(have_id AND NOT str STREQUAL "")
        po_finish_entry()
      endif()
    elseif(line MATCHES "^msgctxt[ \t]+(\".*\")$")
      # Taken before the entry it ends is finished, whose own matching
      # would leave its match in its place.
      set(next_ctxt "${CMAKE_MATCH_1}")
      if(have_id)
        po_finish_entry()
      endif()
      set(field ctxt)
      set(ctxt "${next_ctxt}")
    elseif(line MATCHES "^msg(id|str)[ \t]+(\".*\")$")
      # msgid or msgstr: the field of that name, ended by the next keyword.
      set(field "${CMAKE_MATCH_1}")
      set(${field} "${CMAKE_MATCH_2}")
      if(field STREQUAL "id")
        set(have_id TRUE)
      endif()
    elseif(line MATCHES "^[ \t]*(\".*\")$" AND NOT field STREQUAL "")
      # A continuation: another piece of the field before it.
      string(APPEND ${field} " ${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${path}: a line this script does not read: ${line}")
    endif()
  endforeach()
  if(have_id)
    po_finish_entry()
  endif()
  po_restore("${table}" table)
  set(${out} "const CatalogueEntry kEntries_${name}[] = {\n${table}};\n" PARENT_SCOPE)
  set(${out_count} ${count} PARENT_SCOPE)
endfunction()

file(GLOB catalogues "${PO_DIR}/*.po")
list(SORT catalogues)
set(tables "")
set(index "")
foreach(path IN LISTS catalogues)
  get_filename_component(language "${path}" NAME_WE)
  if(NOT language MATCHES "^[a-z][a-z][a-z]?(_[A-Z][A-Z])?(@[a-z]+)?$")
    message(FATAL_ERROR "${path}: not named for a language (en.po, pt_BR.po)")
  endif()
  string(MAKE_C_IDENTIFIER "${language}" name)
  po_catalogue("${path}" "${name}" table count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${path}: no text is translated")
  endif()
  string(APPEND tables "${table}\n")
  string(APPEND index "    {\"${language}\", kEntries_${name}, ${count}},\n")
endforeach()
list(LENGTH catalogues catalogue_count)
if(catalogue_count EQUAL 0)
  message(FATAL_ERROR "no catalogue in ${PO_DIR}")
endif()

set(source "// Made from po/*.po by cmake/po_catalogues.cmake: edit those, not this.
#include \"cli/catalogues.h\"

namespace {

${tables}}  // namespace

const Catalogue kCatalogues[] = {
${index}};
const std::size_t kCatalogueCount = ${catalogue_count};
")
file(WRITE "${OUTPUT}" "${source}")
