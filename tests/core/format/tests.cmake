# Tests of the format area of the core library.
