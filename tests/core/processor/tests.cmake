# Tests of the processor area of the core library.
