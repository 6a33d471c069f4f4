# A library header is internal when its banner line starts with "// Internal:":
# it is not installed (cmake/install.cmake), no public header includes it
# (cmake/public-headers.cmake) and the tool includes none, not even through a
# public one (cmake/cli-includes.cmake).
function(zordev_header_is_internal header out)
  file(STRINGS ${header} banner LIMIT_COUNT 1)
  if(banner MATCHES "^// Internal:")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The library headers (the files under <source>/zor) that `file` includes,
# in any spelling the compiler takes ("..." or <...>, spaces after the #,
# a path relative to the file or to the include directory <source>/zor), as
# real paths; `unknown` gets the names under zordev/, and the names in quotes,
# that name no such file (a generated header, which is not installed).
function(zordev_library_includes source_dir file out unknown)
  file(REAL_PATH ${source_dir}/zor library_root)
  get_filename_component(file_dir ${file} DIRECTORY)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  set(found)
  set(missing)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" name "${line}")
    set(resolved "")
    set(candidates ${file_dir}/${name} ${library_root}/${name})
    if(IS_ABSOLUTE "${name}")
      set(candidates ${name})
    endif()
    foreach(candidate IN LISTS candidates)
      if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
        file(REAL_PATH ${candidate} resolved)
        break()
      endif()
    endforeach()
    string(FIND "${resolved}" "${library_root}/" at)
    if(at EQUAL 0)
      list(APPEND found ${resolved})
    elseif(resolved STREQUAL "" AND (name MATCHES "^zordev/" OR line MATCHES "^[ \t]*#[ \t]*include[ \t]*\""))
      list(APPEND missing ${name})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
  set(${unknown} ${missing} PARENT_SCOPE)
endfunction()
