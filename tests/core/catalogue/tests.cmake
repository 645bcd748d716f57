# Tests of the catalogue area of the core library.
