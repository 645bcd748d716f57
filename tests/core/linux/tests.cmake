# Tests of the linux area of the core library.
mv_add_program(safe_close_probe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safe_close_probe.cc
  DEPENDS mv_core)

mv_add_test(core_linux_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/safe_close_test.cc
  DEPENDS mv_core)
add_dependencies(core_linux_test safe_close_probe)
target_compile_definitions(core_linux_test PRIVATE
  MV_SAFE_CLOSE_PROBE="$<TARGET_FILE:safe_close_probe>")
