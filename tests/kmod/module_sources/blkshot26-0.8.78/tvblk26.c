// A module of the test package set: it loads and does nothing.
#include <linux/module.h>
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("tvblk26 of the test package set");
