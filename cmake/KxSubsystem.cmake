# kx_subsystem(<target> [DEPENDS <targets...>] [LIBS <libs...>] [TEST_LIBS <libs...>]
#              [TEST_LABELS <labels...>])
#
# One library per subsystem folder: headers under include/, sources under src/
# (recursively), GoogleTest cases under tests/ (one executable <target>_tests).
# A folder without sources yet becomes an interface library.
function(kx_subsystem target)
  cmake_parse_arguments(KX "" "" "DEPENDS;LIBS;TEST_LIBS;TEST_LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(sources)
    add_library(${target} STATIC ${sources})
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
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                               ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target}_tests PRIVATE ${target} ${KX_TEST_LIBS} testsupport GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target}_tests PRIVATE
      KX_CORPUS_DIR="${KX_CORPUS_DIR}" KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300 LABELS ${target})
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
