# Tests of the processor area of the core library.
mv_add_test(core_processor_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/converter_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/file_error_text_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/string_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/variant_test.cc
  DEPENDS mv_core)
# The singleton tests count list references, so they run in a binary that
# makes no other singleton.
mv_add_test(core_processor_singleton_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ref_object_test.cc
  DEPENDS mv_core)
