# Build-time generation from the device catalogue source (data/catalogue/):
# the catalogue tables (compiled into zor_host), the naming blobs (compiled
# into zor_dev) and the parts list (share/zordev/h/zor_parts.txt).
# zordev_datagen links only zlib: zor_host compiles its output.

add_executable(zordev_datagen
  ${PROJECT_SOURCE_DIR}/tools/datagen/main.cpp
  ${PROJECT_SOURCE_DIR}/tools/datagen/catalogue_source.cpp
  ${PROJECT_SOURCE_DIR}/tools/datagen/outputs.cpp
  ${PROJECT_SOURCE_DIR}/tools/datagen/makers.cpp
  ${PROJECT_SOURCE_DIR}/tools/datagen/complement.cpp)
target_link_libraries(zordev_datagen PRIVATE zordev_warnings ZLIB::ZLIB)
# Only the header-level helpers of host_gen.h (the names' fold).
target_include_directories(zordev_datagen PRIVATE ${PROJECT_SOURCE_DIR}/zor)
set_target_properties(zordev_datagen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

set(ZORDEV_CATALOGUE_SOURCE ${PROJECT_SOURCE_DIR}/data/catalogue/catalogue.txt)
set(ZORDEV_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZORDEV_GENERATED_INCLUDE_DIR})

set(ZORDEV_CATALOGUE_GENERATED_SOURCES ${ZORDEV_GENERATED_INCLUDE_DIR}/dev_catalogue_tables.cpp)
add_custom_command(
  OUTPUT ${ZORDEV_CATALOGUE_GENERATED_SOURCES}
  COMMAND zordev_datagen catalogue ${ZORDEV_CATALOGUE_SOURCE} ${ZORDEV_CATALOGUE_GENERATED_SOURCES}
  DEPENDS zordev_datagen ${ZORDEV_CATALOGUE_SOURCE}
  COMMENT "Generating the device catalogue tables"
  VERBATIM)

set(ZORDEV_NAMING_GENERATED_HEADER ${ZORDEV_GENERATED_INCLUDE_DIR}/zordev_ddb_data.h)
set(ZORDEV_NAMING_GENERATED_SOURCES ${ZORDEV_GENERATED_INCLUDE_DIR}/zordev_ddb_data.cpp)
add_custom_command(
  OUTPUT ${ZORDEV_NAMING_GENERATED_HEADER} ${ZORDEV_NAMING_GENERATED_SOURCES}
  COMMAND zordev_datagen naming ${ZORDEV_CATALOGUE_SOURCE}
          ${ZORDEV_NAMING_GENERATED_HEADER} ${ZORDEV_NAMING_GENERATED_SOURCES}
  DEPENDS zordev_datagen ${ZORDEV_CATALOGUE_SOURCE}
  COMMENT "Generating the naming grammar and OPN blobs"
  VERBATIM)
list(APPEND ZORDEV_NAMING_GENERATED_SOURCES ${ZORDEV_NAMING_GENERATED_HEADER})

# The maker tables of the flash diagnosis: the JEP106 list (a copy of the
# JEDEC publication's list, as an open-source debugger keeps it) and the
# flash-maker table derived from public flash ID tables
# (scripts/derive-flash-makers), compiled into zor_dev.
set(ZORDEV_JEP106_SOURCE ${PROJECT_SOURCE_DIR}/data/jep106.csv)
set(ZORDEV_FLASH_MAKERS_SOURCE ${PROJECT_SOURCE_DIR}/data/flash_makers.csv)
set(ZORDEV_MAKER_GENERATED_SOURCE ${ZORDEV_GENERATED_INCLUDE_DIR}/zordev_maker_tables.cpp)
add_custom_command(
  OUTPUT ${ZORDEV_MAKER_GENERATED_SOURCE}
  COMMAND zordev_datagen makers ${ZORDEV_JEP106_SOURCE} ${ZORDEV_FLASH_MAKERS_SOURCE} ${ZORDEV_MAKER_GENERATED_SOURCE}
  DEPENDS zordev_datagen ${ZORDEV_JEP106_SOURCE} ${ZORDEV_FLASH_MAKERS_SOURCE}
  COMMENT "Generating the maker tables"
  VERBATIM)
list(APPEND ZORDEV_NAMING_GENERATED_SOURCES ${ZORDEV_MAKER_GENERATED_SOURCE})

# The parts whose status register has a complement (CMP) bit, which the
# compiled flash record cannot carry: from the status_complement column of
# the shipped table's sources file, compiled into zor_dev.
set(ZORDEV_FLASH_SOURCES_FILE ${PROJECT_SOURCE_DIR}/data/flash_info_sources.csv)
set(ZORDEV_COMPLEMENT_GENERATED_SOURCE ${ZORDEV_GENERATED_INCLUDE_DIR}/zordev_complement_table.cpp)
add_custom_command(
  OUTPUT ${ZORDEV_COMPLEMENT_GENERATED_SOURCE}
  COMMAND zordev_datagen complement ${ZORDEV_FLASH_SOURCES_FILE} ${ZORDEV_COMPLEMENT_GENERATED_SOURCE}
  DEPENDS zordev_datagen ${ZORDEV_FLASH_SOURCES_FILE}
  COMMENT "Generating the status-register complement table"
  VERBATIM)
list(APPEND ZORDEV_NAMING_GENERATED_SOURCES ${ZORDEV_COMPLEMENT_GENERATED_SOURCE})

set(ZORDEV_PARTS_LIST ${ZORDEV_SHARE_DIR}/h/zor_parts.txt)
add_custom_command(
  OUTPUT ${ZORDEV_PARTS_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORDEV_SHARE_DIR}/h
  COMMAND zordev_datagen parts ${ZORDEV_CATALOGUE_SOURCE} ${ZORDEV_PARTS_LIST}
  DEPENDS zordev_datagen ${ZORDEV_CATALOGUE_SOURCE}
  COMMENT "Generating zor_parts.txt"
  VERBATIM)
add_custom_target(zordev_parts_list DEPENDS ${ZORDEV_PARTS_LIST})
zordev_install_shared(${ZORDEV_PARTS_LIST})

# The generated sources are compiled by targets of other directories, which
# only see the rules through a target of this one.
add_custom_target(zordev_generated_sources
  DEPENDS ${ZORDEV_CATALOGUE_GENERATED_SOURCES} ${ZORDEV_NAMING_GENERATED_SOURCES})
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL add_dependencies zor_host_objects zordev_generated_sources)
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL add_dependencies zor_dev_objects zordev_generated_sources)
