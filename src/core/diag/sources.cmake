# Sources of the diag area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/logging.cc
  ${CMAKE_CURRENT_LIST_DIR}/safe_assert.cc
  ${CMAKE_CURRENT_LIST_DIR}/stack_trace.cc
  ${CMAKE_CURRENT_LIST_DIR}/trace.cc)
