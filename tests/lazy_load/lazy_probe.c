/* A library for the lazy-loading tests to load on first use: functions that take arguments in every
 * kind of register and on the stack, variadic ones, and one that returns a structure through memory.
 * Built several times under different prefixes (QP_PROBE), so that each test's first call is its own. */
#include <stdarg.h>

#define QP_PROBE_JOIN2(prefix, name) prefix##_##name
#define QP_PROBE_JOIN(prefix, name) QP_PROBE_JOIN2(prefix, name)
#define QP_PROBE_FN(name) QP_PROBE_JOIN(QP_PROBE, name)

struct QpLazyProbeBig {
    long values[6];
};

/* Every argument weighted by its own power of two, so a lost or swapped one changes the result. */
double QP_PROBE_FN(mix)(int a, long b, short c, long d, int e, long f, double x0, double x1, double x2, double x3,
                        double x4, double x5, double x6, double x7, long g, double x8) {
    return a * 1.0 + b * 2.0 + c * 4.0 + d * 8.0 + e * 16.0 + f * 32.0 + x0 * 64.0 + x1 * 128.0 + x2 * 256.0 +
           x3 * 512.0 + x4 * 1024.0 + x5 * 2048.0 + x6 * 4096.0 + x7 * 8192.0 + g * 16384.0 + x8 * 32768.0;
}

/* count doubles, each weighted by its position. */
double QP_PROBE_FN(sum)(int count, ...) {
    va_list values;
    va_start(values, count);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        total += va_arg(values, double) * (i + 1);
    }
    va_end(values);
    return total;
}

struct QpLazyProbeBig QP_PROBE_FN(big)(long seed) {
    struct QpLazyProbeBig big;
    for (int i = 0; i < 6; ++i) {
        big.values[i] = seed * (i + 1);
    }
    return big;
}

long QP_PROBE_FN(add)(long a, long b) { return a + b; }
