# Sources of the process area of the file layer: the Linux process launcher.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/create_process.cc
  ${CMAKE_CURRENT_LIST_DIR}/run_process.cc)
