# Tests of the threads area of the core library.
