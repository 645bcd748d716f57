# Sources of the util area of the file layer.
# Whole-file and path functions.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_walk.cc
  ${CMAKE_CURRENT_LIST_DIR}/os_path.cc)
