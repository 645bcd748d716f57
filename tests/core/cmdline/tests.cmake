# Tests of the cmdline area of the core library.
mv_add_program(module_path_probe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_path_probe.cc
  DEPENDS mv_core)

mv_add_test(core_cmdline_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cmdline_tokenizer_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/module_path_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/option_mask_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/token_enum_test.cc
  DEPENDS mv_core)
add_dependencies(core_cmdline_test module_path_probe)
target_compile_definitions(core_cmdline_test PRIVATE
  MV_MODULE_PATH_PROBE="$<TARGET_FILE:module_path_probe>")
