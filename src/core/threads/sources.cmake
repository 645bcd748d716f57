# Sources of the threads area of the core library.
list(APPEND MV_CORE_SOURCES)
