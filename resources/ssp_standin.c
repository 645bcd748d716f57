/* A stand-in for the compiler's stack-protector library in the resource archive, where the
 * platform ships none (its C library carries the stack-protector functions, so nothing the
 * program loads needs it): a library of that soname that loads and provides nothing. */
int mv_ssp_standin_marker __attribute__((visibility("hidden")));
