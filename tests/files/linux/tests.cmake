# Tests of the linux area of the file layer.
