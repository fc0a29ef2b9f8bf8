# cmake -D EXE=<test program> -D OUT=<file> -D VAR=<variable> [-D EXCLUDE=<suites>] -P KxListTests.cmake
#
# Writes to OUT a ctest script that sets VAR to the names of the GoogleTest
# cases of EXE ("Suite.Case", "Prefix/Suite.Case/Param"), leaving out the
# suites named in EXCLUDE (a list) and the disabled cases.
cmake_minimum_required(VERSION 3.19)
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${listed}\n${errors}")
endif()
# The comments after type and value parameters may hold any character.
string(REGEX REPLACE "[ ]*#[^\n]*" "" listed "${listed}")
string(REPLACE ";" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(names "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(NOT suite STREQUAL "" AND NOT case MATCHES "^DISABLED_")
      list(APPEND names "${suite}.${case}")
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite IN_LIST EXCLUDE OR suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
file(WRITE "${OUT}" "set(${VAR} \"${names}\")\n")
