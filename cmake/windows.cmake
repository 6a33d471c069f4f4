# What a Windows cross build needs beside the toolchain file: the header-only
# CLI11 and nlohmann_json from the
# build machine, GoogleTest built for the target from its Debian sources, and
# the MinGW runtime and zlib DLLs beside the programs so that they start from
# the build tree or an installation.

# zor_dev.dll and zor_host.dll, as the suite names its modules.
set(CMAKE_SHARED_LIBRARY_PREFIX "")

# The header-only libraries come from the build machine's /usr/include, which
# cannot be searched whole: its C library headers would shadow the target's.
set(ZORDEV_CROSS_HEADERS ${PROJECT_BINARY_DIR}/cross-headers)
file(MAKE_DIRECTORY ${ZORDEV_CROSS_HEADERS})
foreach(library IN ITEMS CLI nlohmann)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing: install libcli11-dev and nlohmann-json3-dev")
  endif()
  file(CREATE_LINK /usr/include/${library} ${ZORDEV_CROSS_HEADERS}/${library} SYMBOLIC)
endforeach()
add_library(zordev_cross_header_libraries INTERFACE)
target_include_directories(zordev_cross_header_libraries SYSTEM INTERFACE ${ZORDEV_CROSS_HEADERS})
add_library(CLI11::CLI11 ALIAS zordev_cross_header_libraries)
add_library(nlohmann_json::nlohmann_json ALIAS zordev_cross_header_libraries)

if(ZORDEV_TESTS)
  set(ZORDEV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZORDEV_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gmock ALIAS gmock)
  endif()
endif()

# The runtime DLLs go beside the programs at configure time, before any
# build-time tool runs under Wine.
set(ZORDEV_RUNTIME_DLLS)
foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    find_file(found_${dll} ${dll} PATHS ${CMAKE_FIND_ROOT_PATH}/lib ${CMAKE_FIND_ROOT_PATH}/bin NO_DEFAULT_PATH)
    set(found ${found_${dll}})
  endif()
  if(NOT EXISTS "${found}")
    message(FATAL_ERROR "${dll} not found for the target")
  endif()
  list(APPEND ZORDEV_RUNTIME_DLLS ${found})
endforeach()
# zordev_datagen is built into tools/.
file(COPY ${ZORDEV_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
file(COPY ${ZORDEV_RUNTIME_DLLS} DESTINATION ${PROJECT_BINARY_DIR}/tools)
install(FILES ${ZORDEV_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# With a Linux build of the same sources beside this one (CI's build/default),
# a test checks that the two generate the same databases and read each
# other's.
set(ZORDEV_NATIVE_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/default CACHE PATH
    "A Linux build of the same sources, for the cross-platform data test")
function(zordev_add_cross_data_test)
  if(NOT ZORDEV_TESTS OR NOT EXISTS ${ZORDEV_NATIVE_BUILD_DIR}/bin/zordev)
    message(STATUS "No Linux build in ${ZORDEV_NATIVE_BUILD_DIR}: no cross-platform data test")
    return()
  endif()
  add_test(NAME cross_data
           COMMAND ${CMAKE_COMMAND}
                   -D NATIVE_TOOL=${ZORDEV_NATIVE_BUILD_DIR}/bin/zordev
                   -D NATIVE_SHARE=${ZORDEV_NATIVE_BUILD_DIR}/share/zordev
                   -D WINDOWS_TOOL=$<TARGET_FILE:zordev>
                   -D WINDOWS_SHARE=${ZORDEV_SHARE_DIR}
                   -D EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                   -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cross-data-test.cmake)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zordev_add_cross_data_test)
