# Sources of the linux area of the file layer: tool and process lookup, accounts,
# file-system names, network mounts, shell quoting and the range-lock table.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/close_from.cc
  ${CMAKE_CURRENT_LIST_DIR}/find_executable.cc
  ${CMAKE_CURRENT_LIST_DIR}/fs_type_name.cc
  ${CMAKE_CURRENT_LIST_DIR}/network_mount.cc
  ${CMAKE_CURRENT_LIST_DIR}/range_lock.cc
  ${CMAKE_CURRENT_LIST_DIR}/range_lock_objects.cc
  ${CMAKE_CURRENT_LIST_DIR}/range_lock_trace.cc
  ${CMAKE_CURRENT_LIST_DIR}/shell_quote.cc
  ${CMAKE_CURRENT_LIST_DIR}/user_info.cc)
