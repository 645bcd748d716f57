# Tests of the resource layer (mv_core_res) and the saved language (mv_language_store).
# core_resource_test and resource_probe carry the test archive of make_test_archive.py
# as their ".zip" section; core_resource_archive_test carries the program's real
# resource archive; core_resource_sandbox_test runs the probe in the overlay sandbox.
include(MvZip)
include(MvResources)

set(_mv_res_test_zip ${CMAKE_CURRENT_BINARY_DIR}/core_resource_test_section.zip)
add_custom_command(OUTPUT ${_mv_res_test_zip}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_test_archive.py
    --messages ${PROJECT_SOURCE_DIR}/resources/messages.tsv
    --languages ${PROJECT_SOURCE_DIR}/resources/languages.tsv
    --ca-bundle ${MV_CA_BUNDLE}
    --output ${_mv_res_test_zip}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_test_archive.py
    ${PROJECT_SOURCE_DIR}/tools/gen_catalogue.py
    ${PROJECT_SOURCE_DIR}/resources/messages.tsv
    ${PROJECT_SOURCE_DIR}/resources/languages.tsv
  COMMENT "Writing the resource-layer test archive"
  VERBATIM)
add_custom_target(core_resource_test_section DEPENDS ${_mv_res_test_zip})

mv_add_program(resource_probe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_probe.cc
  DEPENDS mv_core_res)
mv_attach_zip(TARGET resource_probe ARCHIVE ${_mv_res_test_zip}
  ZIP_TARGET core_resource_test_section)

mv_add_test(core_resource_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/archive_open_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_loader_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/icu_data_hook_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/language_store_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/language_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/resource_files_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/string_resource_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/temp_resources_test.cc
    ${PROJECT_SOURCE_DIR}/tests/files/zip/zip_test_util.cc
  DEPENDS mv_core_res mv_language_store ZLIB::ZLIB)
mv_attach_zip(TARGET core_resource_test ARCHIVE ${_mv_res_test_zip}
  ZIP_TARGET core_resource_test_section)
add_dependencies(core_resource_test resource_probe)
target_compile_definitions(core_resource_test PRIVATE
  MV_RESOURCE_PROBE="$<TARGET_FILE:resource_probe>" MV_CA_BUNDLE="${MV_CA_BUNDLE}")

mv_add_test(core_resource_archive_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_archive_test.cc
  DEPENDS mv_core_res)
mv_attach_resource_archive(core_resource_archive_test)
target_compile_definitions(core_resource_archive_test PRIVATE
  MV_CA_BUNDLE="${MV_CA_BUNDLE}"
  MV_LANGUAGES_TSV="${PROJECT_SOURCE_DIR}/resources/languages.tsv")

mv_add_test(core_resource_sandbox_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sandbox_test.cc
  LABELS root)
add_dependencies(core_resource_sandbox_test resource_probe)
target_compile_definitions(core_resource_sandbox_test PRIVATE
  MV_RESOURCE_PROBE="$<TARGET_FILE:resource_probe>")
