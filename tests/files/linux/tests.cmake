# Tests of the linux area of the file layer.
mv_add_test(files_linux_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/linux_utils_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/range_lock_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/shell_quote_test.cc
  DEPENDS mv_files)
