# Tests of the catalogue area of the core library.
mv_add_test(core_catalogue_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cc
  DEPENDS mv_core)
add_test(NAME core_catalogue_generator_self_test
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/gen_catalogue.py --self-test)
get_property(_mv_catalogue_msg_dir GLOBAL PROPERTY MV_CATALOGUE_MSG_DIR)
target_compile_definitions(core_catalogue_test PRIVATE
  MV_CATALOGUE_MSG_DIR="${_mv_catalogue_msg_dir}")
