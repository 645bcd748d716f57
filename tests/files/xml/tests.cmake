# Tests of the xml area of the file layer: element tree, text reader and writer,
# binary form.
mv_add_test(files_xml_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/binary_xml_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/xml_reader_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/xml_tag_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/xml_writer_test.cc
  DEPENDS mv_files)
