# kx_test_code(<target>)
#
# Test executables' own code is built with light optimisation: it compiles a
# quarter faster than at the libraries' level, and the code under test, in the
# libraries, keeps its flags.
function(kx_test_code target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Og> $<$<CXX_COMPILER_ID:Clang>:-O0>)
endfunction()

# kx_subsystem(<target> [TESTS_ALONE] [DEPENDS <targets...>] [LIBS <libs...>] [TEST_LIBS <libs...>]
#              [TEST_LABELS <labels...>] [WHOLE_SUITES <suites...>])
#
# One library per subsystem folder: headers under include/, sources under src/
# (recursively), GoogleTest cases under tests/ (one executable <target>_tests).
# A folder without sources yet becomes an interface library.
# Each case is one ctest test (in a sanitized build, each suite: see
# kx_discover_tests), except the cases of a WHOLE_SUITES suite: they share a
# costly set-up made once per process, so the suite is one ctest test (named
# after the suite) that runs all its cases in one process.
# TESTS_ALONE compiles each test file on its own (files that open namespaces of
# shared test helpers for the whole file).
function(kx_subsystem target)
  cmake_parse_arguments(KX "TESTS_ALONE" "" "DEPENDS;LIBS;TEST_LIBS;TEST_LABELS;WHOLE_SUITES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
    if(KX_UNITY GREATER 1)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KX_UNITY})
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                               PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${KX_DEPENDS} ${KX_LIBS} Threads::Threads)
  else()
    add_library(${target} INTERFACE)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
      target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_link_libraries(${target} INTERFACE ${KX_DEPENDS} ${KX_LIBS})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    add_executable(${target}_tests ${tests})
    kx_test_code(${target}_tests)
    if(KX_TEST_UNITY GREATER 1 AND NOT KX_TESTS_ALONE)
      set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KX_TEST_UNITY})
      # A fixture in an unnamed namespace is sound in a test program; GCC warns
      # of it only because the batch includes the test's file.
      target_compile_options(${target}_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                               ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target}_tests PRIVATE ${target} ${KX_TEST_LIBS} testsupport GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      KX_CORPUS_DIR="${KX_CORPUS_DIR}" KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    kx_discover_tests(${target}_tests LABELS ${target} ${KX_TEST_LABELS} EXCLUDE_SUITES ${KX_WHOLE_SUITES})
    set(suite_labels ${target} ${KX_TEST_LABELS})
    foreach(suite IN LISTS KX_WHOLE_SUITES)
      add_test(NAME ${suite} COMMAND ${target}_tests --gtest_filter=${suite}.*)
      set_tests_properties(${suite} PROPERTIES TIMEOUT 600 LABELS "${suite_labels}")
    endforeach()
  endif()
endfunction()

# In a sanitized build a test process takes a large part of a second to start
# and end, more than most cases take: there, the cases of a suite that share
# their properties (labels, locks, cost, processors, running alone) run in one
# process, as one ctest test named after the suite ("Suite", or "Suite#2" and
# on where the cases' properties differ). Cases that each take minutes keep a
# process of their own (kx_long_tests, kx_program_load_tests).
set(kx_cmake_dir ${CMAKE_CURRENT_LIST_DIR})

# kx_discover_tests(<executable> LABELS <labels...> [EXCLUDE_SUITES <suites...>])
#
# The GoogleTest cases of <executable>, found once it is built, become ctest
# tests with a timeout of 300 s per case and the labels <labels>; the suites
# <suites> are left out (their caller adds them). The kx_*_tests functions
# below set properties on them by their case names.
function(kx_discover_tests exe)
  cmake_parse_arguments(KX "" "" "LABELS;EXCLUDE_SUITES" ${ARGN})
  list(GET KX_LABELS 0 first_label)
  if(NOT KX_SANITIZE)
    set(filter "")
    if(KX_EXCLUDE_SUITES)
      list(TRANSFORM KX_EXCLUDE_SUITES APPEND ".*" OUTPUT_VARIABLE patterns)
      list(JOIN patterns ":" patterns)
      set(filter TEST_FILTER "-${patterns}")
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES TIMEOUT 300 LABELS ${first_label})
    list(LENGTH KX_LABELS label_count)
    if(label_count GREATER 1)
      # Discovery passes no list-valued properties: the extra labels are set
      # on the discovered tests once they are known.
      set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
      file(WRITE ${label_file}
           "foreach(test IN LISTS ${exe}_TESTS)\n"
           "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${KX_LABELS}\")\n"
           "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
    return()
  endif()

  # The cases' names, listed after each build.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_list.cmake)
  add_custom_command(TARGET ${exe} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${exe}> -D OUT=${list_file} -D VAR=${exe}_TESTS
            "-D EXCLUDE=${KX_EXCLUDE_SUITES}" -P ${kx_cmake_dir}/KxListTests.cmake
    BYPRODUCTS ${list_file} VERBATIM)
  # At test time: the names first, then the properties the kx_*_tests files
  # record for them, then (written last in this folder) the grouping.
  set(head ${CMAKE_CURRENT_BINARY_DIR}/${exe}_head.cmake)
  file(WRITE ${head} "
set(${exe}_TESTS \"\")
if(EXISTS \"${list_file}\")
  include(\"${list_file}\")
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
# kx_record_properties(<case> <name> <value> ...): as set_tests_properties on
# one case, kept for the grouping.
function(kx_record_properties case)
  math(EXPR last \"\${ARGC} - 1\")
  foreach(at RANGE 1 \${last} 2)
    math(EXPR value_at \"\${at} + 1\")
    set(variable \"kx_\${case}_\${ARGV\${at}}\")
    if(ARGV\${at} STREQUAL \"LABELS\" OR ARGV\${at} STREQUAL \"RESOURCE_LOCK\")
      set(\${variable} \${\${variable}} \${ARGV\${value_at}} PARENT_SCOPE)
    else()
      set(\${variable} \"\${ARGV\${value_at}}\" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${head})
  set(tail ${CMAKE_CURRENT_BINARY_DIR}/${exe}_groups.cmake)
  file(WRITE ${tail}.in "
set(kx_groups \"\")
set(kx_properties RESOURCE_LOCK COST PROCESSORS RUN_SERIAL)
foreach(case IN LISTS ${exe}_TESTS)
  string(FIND \"\${case}\" \".\" dot)
  string(SUBSTRING \"\${case}\" 0 \${dot} suite)
  if(kx_\${case}_KX_OWN_PROCESS)
    set(suite \"\${case}\")
  endif()
  set(key \"\${suite}\")
  foreach(property IN ITEMS LABELS \${kx_properties})
    set(value \"\${kx_\${case}_\${property}}\")
    list(REMOVE_DUPLICATES value)
    list(SORT value)
    string(APPEND key \"|\${property}=\${value}\")
  endforeach()
  string(MD5 group \"\${key}\")
  if(NOT DEFINED kx_group_\${group})
    list(APPEND kx_groups \${group})
    set(kx_group_suite_\${group} \"\${suite}\")
    set(kx_group_case_\${group} \"\${case}\")
    if(NOT DEFINED kx_suite_groups_\${suite})
      set(kx_suite_groups_\${suite} 0)
    endif()
    math(EXPR kx_suite_groups_\${suite} \"\${kx_suite_groups_\${suite}} + 1\")
    set(kx_group_number_\${group} \${kx_suite_groups_\${suite}})
  endif()
  list(APPEND kx_group_\${group} \"\${case}\")
endforeach()
foreach(group IN LISTS kx_groups)
  set(suite \"\${kx_group_suite_\${group}}\")
  set(name \"\${suite}\")
  if(kx_group_number_\${group} GREATER 1)
    string(APPEND name \"#\${kx_group_number_\${group}}\")
  endif()
  list(JOIN kx_group_\${group} \":\" filter)
  list(LENGTH kx_group_\${group} cases)
  math(EXPR timeout \"300 * \${cases}\")
  add_test(\"\${name}\" \"$<TARGET_FILE:${exe}>\" \"--gtest_filter=\${filter}\")
  set(case \"\${kx_group_case_\${group}}\")
  set(labels ${KX_LABELS} \${kx_\${case}_LABELS})
  list(REMOVE_DUPLICATES labels)
  set_tests_properties(\"\${name}\" PROPERTIES WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"
                       TIMEOUT \${timeout} LABELS \"\${labels}\")
  foreach(property IN LISTS kx_properties)
    if(DEFINED kx_\${case}_\${property})
      set_tests_properties(\"\${name}\" PROPERTIES \${property} \"\${kx_\${case}_\${property}}\")
    endif()
  endforeach()
  # A skip shows as such only where it is the group's one case: a skip beside
  # a failure must not hide the failure.
  if(cases EQUAL 1)
    set_tests_properties(\"\${name}\" PROPERTIES SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")
  endif()
endforeach()
")
  file(GENERATE OUTPUT ${tail} INPUT ${tail}.in)
  # Read last in this folder, after every kx_*_tests file.
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES [[${tail}]])")
endfunction()

# kx_matching_tests(<target> <regex> <name> <properties>)
#
# Sets <properties> (as written after PROPERTIES) on the tests of
# <target>_tests whose names match <regex> and, where an <except> regex
# follows, do not match it, once discovery knows them. (A property set so
# adds to a list property, so a later call cannot take a lock away.)
function(kx_matching_tests target regex name properties)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_${name}.cmake)
  # Written inside a quoted argument: its backslashes are doubled to stay.
  string(REPLACE "\\" "\\\\" quoted "${regex}")
  set(condition "test MATCHES \"${quoted}\"")
  if(ARGC GREATER 4)
    string(REPLACE "\\" "\\\\" except "${ARGV4}")
    string(APPEND condition " AND NOT test MATCHES \"${except}\"")
  endif()
  if(KX_SANITIZE)
    set(setting "kx_record_properties(\"\${test}\" ${properties})")
  else()
    set(setting "set_tests_properties(\"\${test}\" PROPERTIES ${properties})")
  endif()
  file(WRITE ${include_file}
       "foreach(test IN LISTS ${target}_tests_TESTS)\n"
       "  if(${condition})\n"
       "    ${setting}\n"
       "  endif()\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# kx_screen_tests(<target> <regex> [<except>])
#
# The GUI tests of <target>_tests whose names match <regex> (and not <except>)
# read the screen back or move the real pointer: they take the "screen" lock,
# so that ctest runs them one at a time (other tests' windows and pointer moves
# would show in them), and the labels <target>, "gui" and "screen". They are
# started before the other tests (a high cost), so that their chain runs beside
# the rest instead of alone at the end.
function(kx_screen_tests target regex)
  kx_matching_tests(${target} "${regex}" screen "RESOURCE_LOCK screen LABELS \"${target};gui;screen\" COST 1000" ${ARGN})
endfunction()

# kx_own_screen_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> start the built program
# on a screen of its own (GuiProgram) and find their cards among all the
# machine's: they need no screen lock and run beside the other tests, one at a
# time among themselves (lock "<target>_program": each drives a whole program
# and its window manager), started early (a high cost), with the labels
# <target>, "gui" and "program" (the sanitizer runs leave them out, as the
# screen's). Name them as <except> of kx_screen_tests.
function(kx_own_screen_tests target regex)
  kx_matching_tests(${target} "${regex}" own_screen
                    "RESOURCE_LOCK ${target}_program LABELS \"${target};gui;program\" COST 1000")
endfunction()

# kx_program_load_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> each drive a whole
# program beside its own display. In a sanitized build, where that program is
# several times slower, ctest counts each as two processors, so that fewer run
# at once and none waits past its time for a window on a loaded machine; each
# keeps a process of its own.
function(kx_program_load_tests target regex)
  if(KX_SANITIZE)
    kx_matching_tests(${target} "${regex}" program_load "PROCESSORS 2 KX_OWN_PROCESS ON")
  endif()
endfunction()

# kx_long_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> each take minutes under
# a sanitizer (failing reads, whole cards): there too each runs in a process of
# its own, beside the others.
function(kx_long_tests target regex)
  if(KX_SANITIZE)
    kx_matching_tests(${target} "${regex}" long "KX_OWN_PROCESS ON")
  endif()
endfunction()

# kx_serial_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> run with no other test
# beside them: they find their loop-device cards among all the machine's by the
# program's own order, which other tests' cards coming and going would change.
# They take the label "serial": the test command builds their executables
# first and runs them apart, beside the rest of the build (which starts no
# card). The build folder's alone-test-targets.txt names those executables.
function(kx_serial_tests target regex)
  kx_matching_tests(${target} "${regex}" serial "RUN_SERIAL ON LABELS serial")
  set_property(GLOBAL APPEND PROPERTY KX_ALONE_TEST_TARGETS ${target}_tests)
endfunction()

# kx_card_scan_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> scan whole card images
# many times over with the engine's threads, which the engine's own tests check
# under ThreadSanitizer: they take the label "cards" beside <target>, and the
# ThreadSanitizer run leaves them out (the AddressSanitizer run keeps them).
function(kx_card_scan_tests target regex)
  kx_matching_tests(${target} "${regex}" cards "LABELS \"${target};cards\"")
endfunction()

# kx_volume_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> read whole volumes'
# on-disk structures many times over, each against a reference tool: they take
# the label "volume" beside <target>, and the sanitizer runs leave them out.
function(kx_volume_tests target regex)
  kx_matching_tests(${target} "${regex}" volume "LABELS \"${target};volume\"")
endfunction()
