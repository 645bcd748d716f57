# Tests of the child area of the file layer: real children (/bin/sh, /bin/bash, coreutils).
mv_add_test(files_child_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/child_errors_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/child_io_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cc
  DEPENDS mv_files)
