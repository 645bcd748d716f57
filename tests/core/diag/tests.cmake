# Tests of the diag area of the core library.
mv_add_program(safe_assert_probe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safe_assert_probe.cc
  DEPENDS mv_core)
# Exported symbols let the stack lines name the probe's own functions.
set_target_properties(safe_assert_probe PROPERTIES ENABLE_EXPORTS ON)
target_include_directories(safe_assert_probe PRIVATE ${PROJECT_SOURCE_DIR}/src)

mv_add_test(core_diag_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/safe_assert_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/safe_assert_env_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/trace_test.cc
  DEPENDS mv_core)
add_dependencies(core_diag_test safe_assert_probe)
target_compile_definitions(core_diag_test PRIVATE
  MV_SAFE_ASSERT_PROBE="$<TARGET_FILE:safe_assert_probe>")
