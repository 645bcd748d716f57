# Sources of the process area of the file layer.
list(APPEND MV_FILES_SOURCES)
