# Sources of the util area of the file layer.
list(APPEND MV_FILES_SOURCES)
