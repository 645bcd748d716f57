# Sources of the catalogue area of the core library.
list(APPEND MV_CORE_SOURCES)
