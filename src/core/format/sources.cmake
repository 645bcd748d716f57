# Sources of the format area of the core library.
list(APPEND MV_CORE_SOURCES)
