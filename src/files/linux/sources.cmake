# Sources of the linux area of the file layer.
list(APPEND MV_FILES_SOURCES)
