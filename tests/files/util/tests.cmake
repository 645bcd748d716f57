# Tests of the util area of the file layer.
# Whole-file and path functions, run in temporary directories under /tmp.
mv_add_test(files_util_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cc
  DEPENDS mv_files)
