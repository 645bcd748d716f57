# Tests of the util area of the file layer.
# The processor library's whole-file copy.
mv_add_test(files_copy_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_copy_test.cc
  DEPENDS mv_files)
# Whole-file and path functions, run in temporary directories under /tmp.
mv_add_test(files_util_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cc
  DEPENDS mv_files)

# The memory file and the tree and copy utilities.
mv_add_test(files_util_tree_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/file_utils_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/memory_file_test.cc
  DEPENDS mv_files)
