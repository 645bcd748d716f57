# Tests of the process area of the file layer.
