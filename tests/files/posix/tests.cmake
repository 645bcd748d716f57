# Tests of the posix area of the file layer.
mv_add_test(files_posix_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/file_name_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/posix_file_test.cc
  DEPENDS mv_files)

# Directories and their iterators.
mv_add_test(files_posix_dir_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/posix_dir_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/posix_dir_iter_test.cc
  DEPENDS mv_files)
