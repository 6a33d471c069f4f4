# The compiled flash database, generated from the shipped Flash Info CSV by
# the CLI itself, so the build and the tool share one generator.
set(ZORDEV_FLASH_SOURCE ${PROJECT_SOURCE_DIR}/data/flash_info.csv)
set(ZORDEV_FLASH_DATABASE ${ZORDEV_SHARE_DIR}/programmer/zor_flash.pcf)
add_custom_command(
  OUTPUT ${ZORDEV_FLASH_DATABASE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORDEV_SHARE_DIR}/programmer
  COMMAND zordev flash generate ${ZORDEV_FLASH_SOURCE} ${ZORDEV_FLASH_DATABASE}
  DEPENDS ${ZORDEV_FLASH_SOURCE} zordev
  COMMENT "Compiling the flash database zor_flash.pcf"
  VERBATIM)
add_custom_target(zordev_flash_database DEPENDS ${ZORDEV_FLASH_DATABASE})
add_dependencies(zordev_data zordev_flash_database)
zordev_install_shared(${ZORDEV_FLASH_DATABASE})
