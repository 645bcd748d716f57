# Sources of the text area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/base64.cc
  ${CMAKE_CURRENT_LIST_DIR}/case.cc
  ${CMAKE_CURRENT_LIST_DIR}/environment.cc
  ${CMAKE_CURRENT_LIST_DIR}/format_string.cc
  ${CMAKE_CURRENT_LIST_DIR}/ipv4_address.cc
  ${CMAKE_CURRENT_LIST_DIR}/narrow_copy.cc
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/parse.cc
  ${CMAKE_CURRENT_LIST_DIR}/plural.cc
  ${CMAKE_CURRENT_LIST_DIR}/string_helpers.cc
  ${CMAKE_CURRENT_LIST_DIR}/token_analyzer.cc
  ${CMAKE_CURRENT_LIST_DIR}/token_parser.cc
  ${CMAKE_CURRENT_LIST_DIR}/trim.cc
  ${CMAKE_CURRENT_LIST_DIR}/utf.cc
  ${CMAKE_CURRENT_LIST_DIR}/utf_convert.cc
  ${CMAKE_CURRENT_LIST_DIR}/wildcard.cc)
