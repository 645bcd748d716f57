# Sources of the threads area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/event.cc
  ${CMAKE_CURRENT_LIST_DIR}/mutex.cc
  ${CMAKE_CURRENT_LIST_DIR}/recursive_lock.cc
  ${CMAKE_CURRENT_LIST_DIR}/thread.cc
  ${CMAKE_CURRENT_LIST_DIR}/tls.cc)
