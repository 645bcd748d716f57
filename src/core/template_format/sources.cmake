# Sources of the template_format area of the core library: the one-argument
# template formatters InstSupp::StringFormat and Fdisk::Markup.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/markup.cc
  ${CMAKE_CURRENT_LIST_DIR}/string_format.cc
  ${CMAKE_CURRENT_LIST_DIR}/template_formatter.cc)
