# Tests of the crypto area of the core library.
