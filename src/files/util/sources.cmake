# Sources of the util area of the file layer.
# Whole-file and path functions.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_walk.cc
  ${CMAKE_CURRENT_LIST_DIR}/os_path.cc)
# The processor library's whole-file copy (it needs the file interfaces of this layer).
list(APPEND MV_FILES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_copy.cc)
# The memory file and the tree and copy utilities over the file interfaces.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_utils.cc
  ${CMAKE_CURRENT_LIST_DIR}/memory_file.cc)
