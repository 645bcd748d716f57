# Sources of the format area of the core library: the placeholder engine
# shared by the formatter families and the processor message formatter.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/date_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/ellipsis.cc
  ${CMAKE_CURRENT_LIST_DIR}/error_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/format_string_pack.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/number_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/size_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/size_units.cc
  ${CMAKE_CURRENT_LIST_DIR}/span_and_style.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_choice.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_number.cc
  ${CMAKE_CURRENT_LIST_DIR}/subformat_simple.cc)
