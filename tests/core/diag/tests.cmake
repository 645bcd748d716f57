# Tests of the diag area of the core library.
