# Sources of the util area of the file layer.
# The processor library's whole-file copy (it needs the file interfaces of this layer).
list(APPEND MV_FILES_SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_copy.cc)
