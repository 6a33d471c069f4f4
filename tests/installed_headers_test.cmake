# The install rules against the headers' marks: the build installed to a
# scratch prefix puts exactly the public headers of zor/ under the include
# directory, each at its path under zor/.
#   cmake -DSOURCE_DIR=<repository> -DBUILD_DIR=<build> -DINCLUDE_DIR=include
#         -DSCRATCH=<directory> -P tests/installed_headers_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/headers.cmake)
set(prefix ${SCRATCH}/installed-headers)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed: ${error}")
endif()
file(GLOB_RECURSE installed RELATIVE ${prefix}/${INCLUDE_DIR} ${prefix}/${INCLUDE_DIR}/*)
file(REMOVE_RECURSE ${prefix})

file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}/zor ${SOURCE_DIR}/zor/*.h)
set(public)
foreach(header IN LISTS headers)
  zordev_header_is_internal(${SOURCE_DIR}/zor/${header} internal)
  if(NOT internal)
    list(APPEND public ${header})
  endif()
endforeach()

set(faults 0)
foreach(file IN LISTS installed)
  if(NOT file IN_LIST public)
    message(SEND_ERROR "${INCLUDE_DIR}/${file} is installed, but it is no public header of zor/")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
foreach(header IN LISTS public)
  if(NOT header IN_LIST installed)
    message(SEND_ERROR "the public header ${header} is not installed")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
list(LENGTH installed count)
message(STATUS "${count} headers installed, ${faults} faults")
