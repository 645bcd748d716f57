# Tests of the zip area of the file layer: archives are made by the tests themselves,
# and the build attaches section/ to the test program as its ".zip" section.
include(MvZip)
mv_add_test(files_zip_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/zip_test_util.cc
    ${CMAKE_CURRENT_LIST_DIR}/zip_locate_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/zip_read_test.cc
  DEPENDS mv_files ZLIB::ZLIB)
target_compile_definitions(files_zip_test PRIVATE
  MV_ZIP_SECTION_DIR="${CMAKE_CURRENT_LIST_DIR}/section")
mv_zip_directory(TARGET files_zip_test_section
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/files_zip_test_section.zip
  DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/section)
mv_attach_zip(TARGET files_zip_test
  ARCHIVE ${CMAKE_CURRENT_BINARY_DIR}/files_zip_test_section.zip
  ZIP_TARGET files_zip_test_section)
