# The tool's include check run on sources of its own: each case reaches a
# library-internal header (or names no header) in another way, and the check
# must fail naming it; a source with public headers only passes.
#   cmake -DSOURCE_DIR=<repository> -P tests/cli_includes_test.cmake
cmake_minimum_required(VERSION 3.25)
set(fixtures ${SOURCE_DIR}/tests/fixtures/cli-includes)
set(failures 0)

# Runs the check on CLI_DIR against the library under ROOT; the output with
# its line breaks folded into spaces.
function(run_check root cli_dir status_out text_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} -DCLI_DIR=${cli_dir}
                          -P ${SOURCE_DIR}/cmake/cli-includes.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out} ${err}")
  set(${status_out} ${status} PARENT_SCOPE)
  set(${text_out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_refused root case expected)
  run_check(${root} ${fixtures}/${case} status text)
  string(FIND "${text}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "${case}: expected a failure saying \"${expected}\"; got status ${status}: ${text}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

expect_refused(${SOURCE_DIR} direct
               "direct.cpp includes the library-internal header zordev/zordev_flash_manager_internal.h")
expect_refused(${SOURCE_DIR} spelled "spelled.h includes the library-internal header zordev/host/host_testing.h")
expect_refused(${SOURCE_DIR} relative "relative.cpp includes the library-internal header zordev/zordev_byte_stream.h")
expect_refused(${SOURCE_DIR} unknown "unknown.cpp includes zordev/zordev_no_such_header.h, which is no header")
expect_refused(${SOURCE_DIR} unknown "unknown.cpp includes zordev_ddb_data.h, which is no header")
expect_refused(${fixtures}/tree tree/tools
               "through.cpp includes the library-internal header zordev/zordev_secret_internal.h through zordev/zordev_public.h")

run_check(${SOURCE_DIR} ${fixtures}/clean status text)
if(NOT status EQUAL 0)
  message(SEND_ERROR "clean: refused: ${text}")
  math(EXPR failures "${failures} + 1")
endif()
message(STATUS "${failures} of 7 cases of the include check failed")
