# Tests of the format area of the core library.
mv_add_test(core_format_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/format_string_pack_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/message_format_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/subformat_test.cc
  DEPENDS mv_core)
