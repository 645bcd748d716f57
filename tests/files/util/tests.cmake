# Tests of the util area of the file layer.
