# A library header is internal when its banner line starts with "// Internal:":
# it is not installed, and the tool includes none (cmake/cli-includes.cmake).
function(zordev_header_is_internal header out)
  file(STRINGS ${header} banner LIMIT_COUNT 1)
  if(banner MATCHES "^// Internal:")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
