# CPack: one Debian package with the tool, the libraries, the headers, the
# CMake and pkg-config files, the data, the man page and the Python module,
# installed under /usr.

set(CPACK_PACKAGE_NAME zordev)
set(CPACK_PACKAGE_VENDOR "zor programmer suite")
set(CPACK_PACKAGE_CONTACT "zor-release@zordev.invalid")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, zlib1g")
if(ZORDEV_WITH_LIBDEFLATE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libdeflate0")
endif()
# The Python module is built for one minor version of Debian's interpreter.
if(TARGET zordev_python)
  math(EXPR ZORDEV_PYTHON_NEXT_MINOR "${Python_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), "
                                             "python3 (<< ${Python_VERSION_MAJOR}.${ZORDEV_PYTHON_NEXT_MINOR})")
endif()
# The libraries land in /usr/lib: refresh the loader cache on install and removal.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
include(CPack)
