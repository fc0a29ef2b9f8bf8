# kx_program_resources(<program>)
#
# Places a program's OEM file and translation folder where its executable is
# built (the current binary folder), as the controller expects them:
#   oem/<program>.oem.txt  ->  <program>.OEM   (through the kxoem tool)
#   lng/                   ->  lng/            (copied)
# The target <program>_resources is part of the default build.
function(kx_program_resources program)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/oem/${program}.oem.txt)
  set(oem ${CMAKE_CURRENT_BINARY_DIR}/${program}.OEM)
  file(GLOB oem_inputs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/oem/*)
  add_custom_command(OUTPUT ${oem}
    COMMAND kxoem ${source} ${oem}
    DEPENDS kxoem ${oem_inputs}
    COMMENT "Writing ${program}.OEM")

  file(GLOB lng_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lng/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/lng.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/lng
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_CURRENT_SOURCE_DIR}/lng ${CMAKE_CURRENT_BINARY_DIR}/lng
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${lng_files}
    COMMENT "Copying the ${program} translations")

  add_custom_target(${program}_resources ALL DEPENDS ${oem} ${stamp})
endfunction()
