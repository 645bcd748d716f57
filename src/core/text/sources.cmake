# Sources of the text area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/narrow_copy.cc)
