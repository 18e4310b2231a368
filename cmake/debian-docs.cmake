# Writes the package's changelog and copyright files into OUTPUT_DIR, in
# Debian's forms, from CHANGELOG.md and LICENSE in SOURCE_DIR: made from
# them at each build, they cannot drift from them.
#   cmake -DSOURCE_DIR=DIR -DOUTPUT_DIR=DIR -DPACKAGE=NAME -DVERSION=X.Y.Z
#         -DMAINTAINER="Name <address>" -DMADE_ON="Fri, 25 Dec 2026 00:00:00 +0000"
#         -DLICENSE_NAME=Expat -P debian-docs.cmake
# MADE_ON dates a CHANGELOG.md section that has no date of its own.
# The files are read whole and cut at line feeds by hand: file(STRINGS)
# would take a line's semicolons for list separators.
cmake_minimum_required(VERSION 3.25)

foreach(name SOURCE_DIR OUTPUT_DIR PACKAGE VERSION MAINTAINER MADE_ON LICENSE_NAME)
  if("${${name}}" STREQUAL "")
    message(FATAL_ERROR "debian-docs: ${name} is not set")
  endif()
endforeach()

# Sets OUT to TEXT's first line and TEXT to what follows it.
macro(next_line out text)
  string(FIND "${${text}}" "\n" at)
  if(at EQUAL -1)
    set(${out} "${${text}}")
    set(${text} "")
  else()
    string(SUBSTRING "${${text}}" 0 ${at} ${out})
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${${text}}" ${at} -1 ${text})
  endif()
endmacro()

# Sets OUT to TEXT filled into lines of at most 80 columns, the first
# starting with FIRST and the others with REST.
function(fill out text first rest)
  set(result "")
  set(line "${first}")
  set(empty TRUE)
  string(STRIP "${text}" text)
  while(NOT text STREQUAL "")
    string(REGEX MATCH "^[^ ]+" word "${text}")
    string(LENGTH "${word}" length)
    string(SUBSTRING "${text}" ${length} -1 text)
    string(STRIP "${text}" text)
    string(LENGTH "${line} ${word}" width)
    if(empty)
      string(APPEND line "${word}")
      set(empty FALSE)
    elseif(width GREATER 80)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endwhile()
  set(${out} "${result}${line}\n" PARENT_SCOPE)
endfunction()

# Sets OUT to the date YEAR-MONTH-DAY at midnight UTC as Debian writes it.
function(debian_date out year month day)
  foreach(part year month day)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
  endforeach()
  # Days since 1970-01-01 in the proleptic Gregorian calendar, counted in
  # years that start on 1 March, so that a leap day ends its year.
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_era "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + (153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(ENV{SOURCE_DATE_EPOCH} ${seconds})
  string(TIMESTAMP date "%a, %d %b %Y 00:00:00 +0000" UTC)
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The changelog: each "## [VERSION]" or "## [VERSION] - YYYY-MM-DD" section
# becomes an entry, each "- " item (with its indented continuation lines)
# a "  * " line, prefixed with the "### " heading it is under.
file(READ "${SOURCE_DIR}/CHANGELOG.md" markdown)
set(changelog "")
set(entry "")         # the version whose entry is being gathered
set(entry_date "")
set(entry_items "")
set(heading "")
set(item "")
set(number 0)
set(versions "")
macro(end_item)
  if(NOT item STREQUAL "")
    string(REPLACE "`" "" item "${item}")
    fill(filled "${heading}${item}" "  * " "    ")
    string(APPEND entry_items "${filled}")
    set(item "")
  endif()
endmacro()
macro(end_entry)
  end_item()
  if(NOT entry STREQUAL "")
    if(entry_items STREQUAL "")
      message(FATAL_ERROR "CHANGELOG.md: the section for ${entry} lists no change")
    endif()
    if(NOT changelog STREQUAL "")
      string(APPEND changelog "\n")
    endif()
    string(APPEND changelog "${PACKAGE} (${entry}) unstable; urgency=medium\n\n"
                            "${entry_items}\n -- ${MAINTAINER}  ${entry_date}\n")
  endif()
endmacro()
while(NOT markdown STREQUAL "")
  next_line(line markdown)
  math(EXPR number "${number} + 1")
  string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
  if(line MATCHES "^## ")
    end_entry()
    if(NOT line MATCHES "^## \\[?([0-9][0-9A-Za-z.+~-]*)\\]?( - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]))?$")
      message(FATAL_ERROR "CHANGELOG.md:${number}: a section is headed \"## [VERSION]\" or "
                          "\"## [VERSION] - YYYY-MM-DD\", not \"${line}\"; changes not yet released go "
                          "under the version that CMakeLists.txt names")
    endif()
    set(entry ${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2)
      debian_date(entry_date ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5})
    else()
      set(entry_date "${MADE_ON}")
    endif()
    list(APPEND versions ${entry})
    set(entry_items "")
    set(heading "")
  elseif(entry STREQUAL "")
    # The title and the words above the first section.
  elseif(line MATCHES "^### +(.+)$")
    end_item()
    set(heading "${CMAKE_MATCH_1}: ")
  elseif(line MATCHES "^- +(.+)$")
    end_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  +(.+)$" AND NOT item STREQUAL "")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    end_item()
  else()
    message(FATAL_ERROR "CHANGELOG.md:${number}: a section holds \"### \" headings and \"- \" items "
                        "(continued on lines indented by two spaces), not \"${line}\"")
  endif()
endwhile()
end_entry()
list(GET versions 0 newest)
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest section is for ${newest}, but the project's version is "
                      "${VERSION}: add a section for ${VERSION} at the top")
endif()
file(WRITE "${OUTPUT_DIR}/changelog" "${changelog}")

# The copyright file, in Debian's machine-readable form: the holder from
# LICENSE's "Copyright" line, and the license's text after that line.
file(READ "${SOURCE_DIR}/LICENSE" license)
if(NOT license MATCHES "(^|\n)Copyright (\\([cC]\\) )?([^\n]+)\n(.*)$")
  message(FATAL_ERROR "LICENSE has no \"Copyright\" line")
endif()
set(holder "${CMAKE_MATCH_3}")
set(text "${CMAKE_MATCH_4}")
string(STRIP "${text}" text)
set(body "")
while(NOT text STREQUAL "")
  next_line(line text)
  string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
  if(line STREQUAL "")
    string(APPEND body " .\n")  # an empty line of a field's text
  else()
    string(APPEND body " ${line}\n")
  endif()
endwhile()
file(WRITE "${OUTPUT_DIR}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PACKAGE}\n\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: ${LICENSE_NAME}\n"
  "${body}")
