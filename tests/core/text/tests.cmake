# Tests of the text area of the core library.
mv_add_test(core_text_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/base64_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/format_string_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/narrow_copy_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/number_format_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/parse_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/system_text_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/token_analyzer_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/trim_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/utf_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/wildcard_test.cc
  DEPENDS mv_core)
