# Sources of the cmdline area of the core library: token lists, the command-line
# tokenizer, the program's own path and the masking of secret option values.
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cmdline_tokenizer.cc
  ${CMAKE_CURRENT_LIST_DIR}/module_path.cc
  ${CMAKE_CURRENT_LIST_DIR}/option_mask.cc
  ${CMAKE_CURRENT_LIST_DIR}/token_enum.cc)
