# cmake -DOUTPUT=<file.lng> -DFRAGMENTS=<a.lng|b.lng|...> -P JoinTranslation.cmake
#
# Joins the fragments of one language into one translation file: the root
# element (with the language's attributes) of the first fragment, then the
# <String> entries of every fragment in the order given. Each fragment is a
# whole translation file of its own. An ID given twice is an error.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" FRAGMENTS "${FRAGMENTS}")
set(strings "")
set(ids "")
set(header "")
foreach(fragment IN LISTS FRAGMENTS)
  file(READ "${fragment}" text)
  if(header STREQUAL "")
    string(REGEX MATCH "^.*<Translation[^>]*>" header "${text}")
    if(header STREQUAL "")
      message(FATAL_ERROR "${fragment}: no <Translation> element")
    endif()
  endif()
  string(REGEX MATCH "<Strings>.*</Strings>" block "${text}")
  if(block STREQUAL "")
    message(FATAL_ERROR "${fragment}: no <Strings> element")
  endif()
  string(REGEX REPLACE "^<Strings>(.*)</Strings>$" "\\1" block "${block}")
  string(REGEX MATCHALL "ID=\"[^\"]*\"" found "${block}")
  foreach(id IN LISTS found)
    list(FIND ids "${id}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${fragment}: the string ${id} is given twice")
    endif()
    list(APPEND ids "${id}")
  endforeach()
  string(STRIP "${block}" block)
  get_filename_component(name "${fragment}" NAME)
  string(APPEND strings "    <!-- ${name} -->\n    ${block}\n")
endforeach()

set(partial "${OUTPUT}.partial")
file(WRITE "${partial}" "${header}\n  <Strings>\n${strings}  </Strings>\n</Translation>\n")
file(RENAME "${partial}" "${OUTPUT}")
