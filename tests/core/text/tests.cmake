# Tests of the text area of the core library.
mv_add_test(core_text_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/narrow_copy_test.cc
  DEPENDS mv_core)
