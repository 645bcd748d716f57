# Sources of the iface area of the file layer.
list(APPEND MV_FILES_SOURCES)
