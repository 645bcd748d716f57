# Tests of the iface area of the file layer.
