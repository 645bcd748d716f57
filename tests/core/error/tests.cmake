# Tests of the error area of the core library.
mv_add_test(core_error_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/error_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/error_text_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/error_bytes_test.cc
  DEPENDS mv_core)
