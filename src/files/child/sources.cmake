# Sources of the child area of the file layer: the launcher of child processes with
# redirected standard handles, pipes into sinks and time-outs.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/child_errors.cc
  ${CMAKE_CURRENT_LIST_DIR}/communication.cc
  ${CMAKE_CURRENT_LIST_DIR}/fork_child.cc
  ${CMAKE_CURRENT_LIST_DIR}/fork_process.cc
  ${CMAKE_CURRENT_LIST_DIR}/process_creator.cc)
