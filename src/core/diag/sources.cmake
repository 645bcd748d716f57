# Sources of the diag area of the core library.
list(APPEND MV_CORE_SOURCES)
