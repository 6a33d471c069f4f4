# zor_dev_info.pcf: the device information database compiled from
# dev_info.csv and the parts list, by the zordev tool just built.
set(ZORDEV_DEV_INFO_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/dev_info.csv)
set(ZORDEV_DEV_INFO_DATABASE ${ZORDEV_SHARE_DIR}/programmer/zor_dev_info.pcf)
add_custom_command(
  OUTPUT ${ZORDEV_DEV_INFO_DATABASE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORDEV_SHARE_DIR}/programmer
  COMMAND zordev --suite-root ${ZORDEV_SHARE_DIR} devinfo generate ${ZORDEV_DEV_INFO_SOURCE}
          ${ZORDEV_DEV_INFO_DATABASE}
  DEPENDS ${ZORDEV_DEV_INFO_SOURCE} ${ZORDEV_PARTS_LIST} zordev zordev_parts_list
  COMMENT "Generating zor_dev_info.pcf"
  VERBATIM)
add_custom_target(zordev_dev_info_database DEPENDS ${ZORDEV_DEV_INFO_DATABASE})
add_dependencies(zordev_dev_info_database zordev_parts_list)
add_dependencies(zordev_data zordev_dev_info_database)
zordev_install_shared(${ZORDEV_DEV_INFO_DATABASE})
