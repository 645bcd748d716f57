# Sources of the error area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dynamic_buffer.cc
  ${CMAKE_CURRENT_LIST_DIR}/error.cc
  ${CMAKE_CURRENT_LIST_DIR}/error_bytes.cc
  ${CMAKE_CURRENT_LIST_DIR}/error_kinds.cc
  ${CMAKE_CURRENT_LIST_DIR}/error_text.cc)
