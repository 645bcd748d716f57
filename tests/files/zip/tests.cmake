# Tests of the zip area of the file layer.
