# Tests of the template_format area of the core library.
mv_add_test(core_template_format_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/template_format_test.cc
  DEPENDS mv_core)
