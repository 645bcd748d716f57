# The message catalogues, generated from messages.tsv and languages.tsv: the
# built-in English table (a source of mv_core), the identifier header and one
# catalogue file per language for the resource archive.
set(MV_CATALOGUE_SOURCE ${PROJECT_BINARY_DIR}/generated/core/catalogue/builtin_catalogue.cc)
set(MV_CATALOGUE_HEADER ${PROJECT_BINARY_DIR}/generated/core/catalogue/message_ids.h)
set(MV_CATALOGUE_MSG_DIR ${PROJECT_BINARY_DIR}/resources)
set(MV_CATALOGUE_MSG_NAME mvsetup_Kestrum.msg)
set(_mv_catalogue_generator ${PROJECT_SOURCE_DIR}/tools/gen_catalogue.py)
set(_mv_catalogue_inputs
  ${CMAKE_CURRENT_SOURCE_DIR}/messages.tsv
  ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv)

# One catalogue file per language (the first column of languages.tsv), and the
# empty root copy that stands for English.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv _mv_language_rows REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv)
set(MV_CATALOGUE_MSG_FILES ${MV_CATALOGUE_MSG_DIR}/${MV_CATALOGUE_MSG_NAME})
foreach(_row IN LISTS _mv_language_rows)
  string(REGEX MATCH "^[^\t]+" _lang "${_row}")
  if(NOT _lang STREQUAL "lang")
    list(APPEND MV_CATALOGUE_MSG_FILES ${MV_CATALOGUE_MSG_DIR}/${_lang}/${MV_CATALOGUE_MSG_NAME})
  endif()
endforeach()

if(Python3_EXECUTABLE)
  set(_mv_python ${Python3_EXECUTABLE})
else()
  set(_mv_python /usr/bin/python3)
endif()

add_custom_command(
  OUTPUT ${MV_CATALOGUE_SOURCE} ${MV_CATALOGUE_HEADER} ${MV_CATALOGUE_MSG_FILES}
  COMMAND ${_mv_python} ${_mv_catalogue_generator}
    --messages ${CMAKE_CURRENT_SOURCE_DIR}/messages.tsv
    --languages ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv
    --source ${MV_CATALOGUE_SOURCE}
    --header ${MV_CATALOGUE_HEADER}
    --msg-dir ${MV_CATALOGUE_MSG_DIR}
    --msg-name ${MV_CATALOGUE_MSG_NAME}
  DEPENDS ${_mv_catalogue_generator} ${_mv_catalogue_inputs}
  COMMENT "Generating the message catalogues"
  VERBATIM)
add_custom_target(mv_generated_catalogue
  DEPENDS ${MV_CATALOGUE_SOURCE} ${MV_CATALOGUE_HEADER} ${MV_CATALOGUE_MSG_FILES})

# src/core adds the source and header to mv_core; the resource archive packs
# the catalogue files.
set_property(GLOBAL PROPERTY MV_CATALOGUE_SOURCES ${MV_CATALOGUE_SOURCE} ${MV_CATALOGUE_HEADER})
set_property(GLOBAL PROPERTY MV_CATALOGUE_MSG_FILES ${MV_CATALOGUE_MSG_FILES})
set_property(GLOBAL PROPERTY MV_CATALOGUE_MSG_DIR ${MV_CATALOGUE_MSG_DIR})
