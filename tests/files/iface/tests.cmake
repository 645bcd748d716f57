# Tests of the iface area of the file layer.
mv_add_test(files_iface_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_interface_test.cc
  DEPENDS mv_files)
