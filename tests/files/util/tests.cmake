# Tests of the util area of the file layer.
# The processor library's whole-file copy.
mv_add_test(files_copy_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_copy_test.cc
  DEPENDS mv_files)
