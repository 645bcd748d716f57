# The setup program's resource archive (cmake/MvResources.cmake attaches it to a program):
# the members kept in archive/, "locales" from languages.tsv, the language catalogues of
# catalogue.cmake and "cert_bundle.pem" copied from the system's CA bundle, staged in
# one directory and zipped.
include(MvZip)
set(MV_RESOURCE_ARCHIVE_DIR ${PROJECT_BINARY_DIR}/resource_archive)
set(MV_RESOURCE_ARCHIVE ${PROJECT_BINARY_DIR}/resource_archive.zip)
set(MV_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
    "CA bundle copied into the resource archive as cert_bundle.pem")
if(NOT EXISTS ${MV_CA_BUNDLE})
  message(FATAL_ERROR "The CA bundle ${MV_CA_BUNDLE} is missing (package ca-certificates)")
endif()

set(_mv_stage_stamp ${MV_RESOURCE_ARCHIVE_DIR}.stamp)
set(_mv_stage_tool ${PROJECT_SOURCE_DIR}/tools/stage_resource_archive.py)
add_custom_command(OUTPUT ${_mv_stage_stamp}
  COMMAND ${_mv_python} ${_mv_stage_tool}
    --output ${MV_RESOURCE_ARCHIVE_DIR}
    --source ${CMAKE_CURRENT_SOURCE_DIR}/archive
    --languages ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv
    --msg-dir ${MV_CATALOGUE_MSG_DIR}
    --msg-name ${MV_CATALOGUE_MSG_NAME}
    --ca-bundle ${MV_CA_BUNDLE}
    --stamp ${_mv_stage_stamp}
    --depfile ${_mv_stage_stamp}.d
  DEPENDS ${_mv_stage_tool} ${MV_CATALOGUE_MSG_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/languages.tsv
  DEPFILE ${_mv_stage_stamp}.d
  COMMENT "Staging the resource archive in ${MV_RESOURCE_ARCHIVE_DIR}"
  VERBATIM)
add_custom_target(mv_resource_archive_stage DEPENDS ${_mv_stage_stamp})
add_dependencies(mv_resource_archive_stage mv_generated_catalogue)

mv_zip_directory(TARGET mv_resource_archive
  OUTPUT ${MV_RESOURCE_ARCHIVE}
  DIRECTORY ${MV_RESOURCE_ARCHIVE_DIR}
  STAMP ${_mv_stage_stamp})
add_dependencies(mv_resource_archive mv_resource_archive_stage)

set_property(GLOBAL PROPERTY MV_RESOURCE_ARCHIVE ${MV_RESOURCE_ARCHIVE})
set_property(GLOBAL PROPERTY MV_RESOURCE_ARCHIVE_DIR ${MV_RESOURCE_ARCHIVE_DIR})
