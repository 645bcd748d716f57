# Tests of the time area of the core library.
mv_add_test(core_time_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/datetime_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/time_format_test.cc
  DEPENDS mv_core)
