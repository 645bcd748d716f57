# Sources of the posix area of the file layer: POSIX files and directories, their
# iterators, and file-name conversion.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_name.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_dir.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_dir_hooks.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_dir_iter.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_dir_ops.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_file_ioctl.cc)
