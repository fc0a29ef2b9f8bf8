# kx_subsystem(<target> [DEPENDS <targets...>] [LIBS <libs...>] [TEST_LIBS <libs...>]
#              [TEST_LABELS <labels...>])
#
# One library per subsystem folder: headers under include/, sources under src/
# (recursively), GoogleTest cases under tests/ (one executable <target>_tests).
# A folder without sources yet becomes an interface library.
# The test programs compile the test framework's headers (and the toolkit's,
# where the subsystem uses it) once per program instead of once per source.
option(KX_PCH "Precompile the common headers of the test programs" ON)
set(kx_test_pch <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cstdint> <filesystem> <fstream> <functional>
    <map> <memory> <set> <string> <vector>)
set(kx_toolkit_pch <wx/bitmap.h> <wx/dcmemory.h> <wx/event.h> <wx/frame.h> <wx/image.h> <wx/string.h>)

# Sets `out` to ON when one of the targets links the toolkit, directly or
# through the libraries it links.
function(kx_links_toolkit out)
  set(queue ${ARGN})
  set(seen)
  set(found OFF)
  while(queue)
    list(POP_FRONT queue item)
    if(item STREQUAL "kx_wxwidgets")
      set(found ON)
      break()
    endif()
    if(TARGET ${item} AND NOT item IN_LIST seen)
      list(APPEND seen ${item})
      get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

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
    if(KX_PCH)
      kx_links_toolkit(toolkit ${target} ${KX_TEST_LIBS})
      if(toolkit)
        target_precompile_headers(${target}_tests PRIVATE ${kx_test_pch} ${kx_toolkit_pch})
      else()
        target_precompile_headers(${target}_tests PRIVATE ${kx_test_pch})
      endif()
    endif()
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
