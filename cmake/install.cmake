# Installation: the tool, the two shared libraries, the public headers, the
# generated data, the exported CMake package (zordev::zor_dev,
# zordev::zor_host) and zor_dev.pc. The installed tree has the shape of the
# build tree, so the tool finds its data beside the libraries with no setting.
# zor_flash.ini is not installed: the library writes it beside itself at run
# time.

include(CMakePackageConfigHelpers)

set(ZORDEV_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zordev)

install(TARGETS zor_dev zor_host EXPORT zordevTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zordev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A header is public unless its banner line says it is internal
# (cmake/headers.cmake): the byte stream, the check macro, the naming data,
# the catalogue rows and the test seams stay out, and a new subsystem header
# is installed without a change here.
include(${CMAKE_CURRENT_LIST_DIR}/headers.cmake)
function(zordev_public_headers out directory)
  file(GLOB headers CONFIGURE_DEPENDS ${directory}/*.h)
  set(public)
  foreach(header IN LISTS headers)
    zordev_header_is_internal(${header} internal)
    if(NOT internal)
      list(APPEND public ${header})
    endif()
  endforeach()
  set(${out} ${public} PARENT_SCOPE)
endfunction()

zordev_public_headers(ZORDEV_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/zor/zordev)
zordev_public_headers(ZORDEV_PUBLIC_HOST_HEADERS ${PROJECT_SOURCE_DIR}/zor/zordev/host)
install(FILES ${ZORDEV_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zordev)
install(FILES ${ZORDEV_PUBLIC_HOST_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zordev/host)

# The generated databases and the parts list are installed by the rules that
# make them (zordev_install_shared), never what a test run may have left in
# the build tree's share directory.

install(FILES ${PROJECT_SOURCE_DIR}/docs/zordev.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT zordevTargets NAMESPACE zordev:: DESTINATION ${ZORDEV_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zordevConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zordevConfig.cmake INSTALL_DESTINATION ${ZORDEV_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zordevConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zordevConfig.cmake ${PROJECT_BINARY_DIR}/zordevConfigVersion.cmake
  DESTINATION ${ZORDEV_CMAKE_INSTALL_DIR})

# The .pc file finds its prefix from its own place, so the staged tree and
# the Debian package share one file.
file(RELATIVE_PATH ZORDEV_PC_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZORDEV_PC_PREFIX_FROM_PCFILEDIR ${ZORDEV_PC_PREFIX_FROM_PCFILEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/zor_dev.pc.in ${PROJECT_BINARY_DIR}/zor_dev.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zor_dev.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
