# The databases generated on Linux and on Windows are the same bytes, and each
# platform's tool reads what the other generated with the same results.
#   cmake -D NATIVE_TOOL=<Linux zordev> -D NATIVE_SHARE=<its share/zordev>
#         -D WINDOWS_TOOL=<zordev.exe> -D WINDOWS_SHARE=<its share/zordev>
#         -D EMULATOR=<runs a Windows program> -P cross-data-test.cmake

# Every generated file of the two share trees, whatever the build generates.
file(GLOB_RECURSE native_files LIST_DIRECTORIES false RELATIVE ${NATIVE_SHARE} ${NATIVE_SHARE}/*)
file(GLOB_RECURSE windows_files LIST_DIRECTORIES false RELATIVE ${WINDOWS_SHARE} ${WINDOWS_SHARE}/*)
list(SORT native_files)
list(SORT windows_files)
if(NOT native_files STREQUAL windows_files)
  message(FATAL_ERROR "the share trees hold different files:\n  Linux: ${native_files}\n  Windows: ${windows_files}")
endif()
list(LENGTH native_files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "${NATIVE_SHARE} holds no generated file")
endif()
foreach(file IN LISTS native_files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${NATIVE_SHARE}/${file} ${WINDOWS_SHARE}/${file}
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "${file} differs between the Linux and the Windows build")
  endif()
endforeach()

# The output of one query against one data directory, line ends as on Linux.
function(query out share)
  execute_process(COMMAND ${ARGN} --db-dir ${share} --suite-root ${share} ${ZORDEV_QUERY}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} ${ZORDEV_QUERY} on ${share}: status ${status}\n${errors}")
  endif()
  string(REPLACE "\r\n" "\n" output "${output}")
  set(${out} "${output}" PARENT_SCOPE)
endfunction()

set(queries
  "devinfo show --part QZ7Y114R31C6 --json"
  "devinfo show --family QZSERIES"
  "devinfo report 2"
  "flash list --json")
foreach(line IN LISTS queries)
  separate_arguments(ZORDEV_QUERY UNIX_COMMAND "${line}")
  query(reference ${NATIVE_SHARE} ${NATIVE_TOOL})
  query(windows_reads_linux ${NATIVE_SHARE} ${EMULATOR} ${WINDOWS_TOOL})
  query(linux_reads_windows ${WINDOWS_SHARE} ${NATIVE_TOOL})
  if(NOT windows_reads_linux STREQUAL reference)
    message(FATAL_ERROR "zordev.exe ${line} on the Linux-generated data differs from zordev on Linux")
  endif()
  if(NOT linux_reads_windows STREQUAL reference)
    message(FATAL_ERROR "zordev ${line} on the Windows-generated data differs from the Linux-generated data")
  endif()
endforeach()
list(LENGTH queries count)
message(STATUS "${file_count} generated files identical, ${count} queries alike both ways")
