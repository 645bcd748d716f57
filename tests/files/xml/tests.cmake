# Tests of the xml area of the file layer.
