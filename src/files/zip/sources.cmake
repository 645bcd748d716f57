# Sources of the zip area of the file layer.
list(APPEND MV_FILES_SOURCES)
