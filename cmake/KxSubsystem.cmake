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
# Each case is one ctest test, except the cases of a WHOLE_SUITES suite: they
# share a costly set-up made once per process, so the suite is one ctest test
# (named after the suite) that runs all its cases in one process.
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
    endif()
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                               ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target}_tests PRIVATE ${target} ${KX_TEST_LIBS} testsupport GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      KX_CORPUS_DIR="${KX_CORPUS_DIR}" KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    set(filter "")
    if(KX_WHOLE_SUITES)
      list(TRANSFORM KX_WHOLE_SUITES APPEND ".*" OUTPUT_VARIABLE patterns)
      list(JOIN patterns ":" patterns)
      set(filter TEST_FILTER "-${patterns}")
    endif()
    gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60 ${filter}
                         PROPERTIES TIMEOUT 300 LABELS ${target})
    set(suite_labels ${target} ${KX_TEST_LABELS})
    foreach(suite IN LISTS KX_WHOLE_SUITES)
      add_test(NAME ${suite} COMMAND ${target}_tests --gtest_filter=${suite}.*)
      set_tests_properties(${suite} PROPERTIES TIMEOUT 600 LABELS "${suite_labels}")
    endforeach()
    if(KX_TEST_LABELS)
      # Discovery passes no list-valued properties: the extra labels are set on
      # the discovered tests once they are known.
      set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_labels.cmake)
      file(WRITE ${label_file}
           "foreach(test IN LISTS ${target}_tests_TESTS)\n"
           "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${target};${KX_TEST_LABELS}\")\n"
           "endforeach()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
    endif()
  endif()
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
  file(WRITE ${include_file}
       "foreach(test IN LISTS ${target}_tests_TESTS)\n"
       "  if(${condition})\n"
       "    set_tests_properties(\"\${test}\" PROPERTIES ${properties})\n"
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
# at once and none waits past its time for a window on a loaded machine.
function(kx_program_load_tests target regex)
  if(KX_SANITIZE)
    kx_matching_tests(${target} "${regex}" program_load "PROCESSORS 2")
  endif()
endfunction()

# kx_serial_tests(<target> <regex>)
#
# The tests of <target>_tests whose names match <regex> run with no other test
# beside them: they find their loop-device cards among all the machine's by the
# program's own order, which other tests' cards coming and going would change.
function(kx_serial_tests target regex)
  kx_matching_tests(${target} "${regex}" serial "RUN_SERIAL ON")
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
