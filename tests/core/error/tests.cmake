# Tests of the error area of the core library.
