# Sources of the crypto area of the core library.
list(APPEND MV_CORE_SOURCES)
