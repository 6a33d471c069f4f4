# The tool only presents: it includes no library-internal header, so that
# whatever it shows comes through the interface the library installs.
#   cmake -DSOURCE_DIR=<repository> -P cmake/cli-includes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/headers.cmake)
file(GLOB cli_files ${SOURCE_DIR}/tools/zordev/*.cpp ${SOURCE_DIR}/tools/zordev/*.h)
set(faults 0)
foreach(file IN LISTS cli_files)
  file(STRINGS ${file} includes REGEX "^#include \"zordev/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    zordev_header_is_internal(${SOURCE_DIR}/zor/${header} internal)
    if(internal)
      message(SEND_ERROR "${file} includes the library-internal header ${header}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
list(LENGTH cli_files count)
message(STATUS "${count} sources of the tool, ${faults} includes of an internal header")
