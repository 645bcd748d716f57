# Sources of the error area of the core library.
list(APPEND MV_CORE_SOURCES)
