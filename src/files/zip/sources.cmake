# Sources of the zip area of the file layer: the zip archive reader.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/zip_dir.cc
  ${CMAKE_CURRENT_LIST_DIR}/zip_locate.cc
  ${CMAKE_CURRENT_LIST_DIR}/zip_member.cc)
