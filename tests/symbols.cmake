# The dynamic symbol tables of the two libraries hold their interfaces and
# nothing else (ELF only). Sanitizer builds are left out: their
# instrumentation adds exported symbols of its own.
if(NOT WIN32 AND CMAKE_NM AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(library IN ITEMS zor_dev zor_host)
    add_test(NAME symbols.${library}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/symbols_test.sh ${CMAKE_NM}
                     $<TARGET_FILE:${library}> ${CMAKE_CURRENT_LIST_DIR}/symbols_${library}.txt)
  endforeach()
endif()
