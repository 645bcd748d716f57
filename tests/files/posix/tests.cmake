# Tests of the posix area of the file layer.
