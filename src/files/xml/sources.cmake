# Sources of the xml area of the file layer.
list(APPEND MV_FILES_SOURCES)
