# Tests of the crypto area of the core library.
mv_add_test(core_crypto_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/guid_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/md5_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/random_test.cc
  DEPENDS mv_core)
