# Sources of the linux area of the core library.
list(APPEND MV_CORE_SOURCES)
