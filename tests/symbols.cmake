# The dynamic symbol tables of the two libraries hold their interfaces and
# nothing else: ELF's through nm, the cross-built DLLs' export tables through
# objdump (MinGW mangles as GCC does, so the same lists apply). Sanitizer
# builds are left out: their instrumentation adds exported symbols of its own.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()
if(NOT WIN32 AND CMAKE_NM)
  set(ZORDEV_SYMBOL_TOOL ${CMAKE_NM})
elseif(WIN32 AND CMAKE_CROSSCOMPILING AND CMAKE_OBJDUMP)
  set(ZORDEV_SYMBOL_TOOL ${CMAKE_OBJDUMP})
else()
  return()
endif()
foreach(library IN ITEMS zor_dev zor_host)
  add_test(NAME symbols.${library}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/symbols_test.sh ${ZORDEV_SYMBOL_TOOL}
                   $<TARGET_FILE:${library}> ${CMAKE_CURRENT_LIST_DIR}/symbols_${library}.txt)
endforeach()
