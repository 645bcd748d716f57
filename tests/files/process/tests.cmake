# Tests of the process area of the file layer.
mv_add_test(files_process_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/launcher_test.cc
  DEPENDS mv_files)
