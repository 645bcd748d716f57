# Sources of the iface area of the file layer: the file and directory interfaces.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dir.cc
  ${CMAKE_CURRENT_LIST_DIR}/file.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_errors.cc)
