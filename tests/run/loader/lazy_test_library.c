/* The library behind the loader test's own entry points: functions whose arguments use
 * every way of passing them (registers, vector registers, the stack, a variable list),
 * so that a bound entry point must hand them on untouched, and a data object. */
#include <stdarg.h>

int mv_lazy_test_data[2] = {17, 42};

/* The first eight integers, six in registers and two on the stack. */
long mv_lazy_test_eight(long a, long b, long c, long d, long e, long f, long g, long h) {
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h;
}

/* Doubles in the vector registers, counted by the caller of a variable list. */
double mv_lazy_test_sum(int count, ...) {
  va_list args;
  va_start(args, count);
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += va_arg(args, double);
  va_end(args);
  return sum;
}

double mv_lazy_test_mixed(double x, int n, double y) { return x * n + y; }
