# Sources of the crypto area of the core library.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/guid.cc
  ${CMAKE_CURRENT_LIST_DIR}/md5.cc
  ${CMAKE_CURRENT_LIST_DIR}/random.cc)
