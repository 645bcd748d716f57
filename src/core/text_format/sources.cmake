# Sources of the text_format area of the core library: the TextFormat message
# formatter, its subformats and formatter objects.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/digits.cc
  ${CMAKE_CURRENT_LIST_DIR}/formatters.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/size_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_choice.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_ellipsis.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_number.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_simple.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_time.cc)
