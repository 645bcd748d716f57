# Tests of the threads area of the core library.
mv_add_test(core_threads_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/event_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/lock_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/thread_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/tls_test.cc
  DEPENDS mv_core)
