// The few compiler hints the code uses, behind names of ours so that any compiler builds it.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// A function called rarely (start-up, services every few thousand lines): kept off the hot
// path and out of its caller.
#define EDAMARU_COLD __attribute__((cold, noinline))
// A function that must stay a call of its own (benchmarks count what runs inside it).
#define EDAMARU_NOINLINE __attribute__((noinline))
// A printf-like function: the compiler checks the format `f` against the arguments from `a`.
#define EDAMARU_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define EDAMARU_COLD
#define EDAMARU_NOINLINE
#define EDAMARU_PRINTF(f, a)
#endif
