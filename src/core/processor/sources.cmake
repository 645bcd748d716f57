# Sources of the processor area of the core library.
list(APPEND MV_CORE_SOURCES)
