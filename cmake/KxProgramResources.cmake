# kx_program_resources(<program>)
#
# Places a program's OEM file and translation folder where its executable is
# built (the current binary folder), as the controller expects them:
#   oem/*.oem.txt      ->  <program>.OEM    (fragments joined by the kxoem tool,
#                                           in file-name order)
#   lng/<lang>/*.lng   ->  lng/<lang>.lng   (fragments joined, base.lng first)
#   lng/<other file>   ->  lng/<other file> (copied, such as functions.lua)
# Each issue of work keeps its own fragment; the build joins them. The target
# <program>_resources is part of the default build.
function(kx_program_resources program)
  set(oem ${CMAKE_CURRENT_BINARY_DIR}/${program}.OEM)
  file(GLOB oem_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/oem/*.oem.txt)
  list(SORT oem_sources)
  file(GLOB_RECURSE oem_inputs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/oem/*)
  # The artwork both programs share (apps/art), referenced by relative paths.
  file(GLOB art_inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/apps/art/*)
  list(APPEND oem_inputs ${art_inputs})
  add_custom_command(OUTPUT ${oem}
    COMMAND kxoem ${oem_sources} ${oem}
    DEPENDS kxoem ${oem_inputs}
    COMMENT "Writing ${program}.OEM")

  set(outputs ${oem})
  set(lng_out ${CMAKE_CURRENT_BINARY_DIR}/lng)
  file(GLOB lng_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/lng/*)
  foreach(entry IN LISTS lng_entries)
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry})
      file(GLOB fragments CONFIGURE_DEPENDS ${entry}/*.lng)
      list(SORT fragments)
      list(REMOVE_ITEM fragments ${entry}/base.lng)
      list(PREPEND fragments ${entry}/base.lng)
      # A ";" would end the shell command: the list goes as "|"-separated text.
      string(REPLACE ";" "|" fragment_text "${fragments}")
      add_custom_command(OUTPUT ${lng_out}/${name}.lng
        COMMAND ${CMAKE_COMMAND} -E make_directory ${lng_out}
        COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${lng_out}/${name}.lng" "-DFRAGMENTS=${fragment_text}"
                -P ${CMAKE_SOURCE_DIR}/cmake/JoinTranslation.cmake
        DEPENDS ${fragments} ${CMAKE_SOURCE_DIR}/cmake/JoinTranslation.cmake
        COMMENT "Joining the ${program} translation ${name}.lng"
        VERBATIM)
      list(APPEND outputs ${lng_out}/${name}.lng)
    else()
      add_custom_command(OUTPUT ${lng_out}/${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${lng_out}
        COMMAND ${CMAKE_COMMAND} -E copy ${entry} ${lng_out}/${name}
        DEPENDS ${entry}
        COMMENT "Copying the ${program} translation file ${name}")
      list(APPEND outputs ${lng_out}/${name})
    endif()
  endforeach()

  # What an earlier layout of the translation folder left behind (a removed
  # language, a copied fragment folder) would be shipped beside the program.
  file(GLOB existing LIST_DIRECTORIES true ${lng_out}/*)
  foreach(entry IN LISTS existing)
    if(NOT entry IN_LIST outputs)
      file(REMOVE_RECURSE ${entry})
    endif()
  endforeach()

  add_custom_target(${program}_resources ALL DEPENDS ${outputs})
endfunction()
