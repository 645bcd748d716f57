# Tests of the text_format area of the core library.
mv_add_test(core_text_format_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/message_format_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/subformat_test.cc
  DEPENDS mv_core)
