# Sources of the processor area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/converter.cc
  ${CMAKE_CURRENT_LIST_DIR}/converter_utf8.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_error_text.cc
  ${CMAKE_CURRENT_LIST_DIR}/ref_object.cc
  ${CMAKE_CURRENT_LIST_DIR}/singleton.cc
  ${CMAKE_CURRENT_LIST_DIR}/string.cc
  ${CMAKE_CURRENT_LIST_DIR}/string_enum.cc
  ${CMAKE_CURRENT_LIST_DIR}/variant.cc
  ${CMAKE_CURRENT_LIST_DIR}/variant_allocator.cc
  ${CMAKE_CURRENT_LIST_DIR}/variant_convert.cc)
