# Sources of the posix area of the file layer.
list(APPEND MV_FILES_SOURCES)
