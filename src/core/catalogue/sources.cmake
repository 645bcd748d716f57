# Sources of the catalogue area of the core library.
get_property(_mv_catalogue_generated GLOBAL PROPERTY MV_CATALOGUE_SOURCES)
list(APPEND MV_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/catalogue.cc
  ${_mv_catalogue_generated})
