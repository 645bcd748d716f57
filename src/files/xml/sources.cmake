# Sources of the xml area of the file layer: the element tree, the text reader
# and writer and the binary form.
list(APPEND MV_FILES_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/binary_xml_reader.cc
  ${CMAKE_CURRENT_LIST_DIR}/binary_xml_writer.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_scanner.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_tag.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_text_utf8.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_writer.cc)
