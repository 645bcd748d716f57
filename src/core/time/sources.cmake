# Sources of the time area of the core library: the calendar value and the
# ICU date and time formats.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/datetime_impl.cc
  ${CMAKE_CURRENT_LIST_DIR}/time_format.cc)
