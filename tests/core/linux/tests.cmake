# Tests of the linux area of the core library.
