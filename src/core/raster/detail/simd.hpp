#pragma once
// Hot pixel loops are written as plain loops for the compiler to vectorise. On x86-64 with
// GCC they are also built for AVX2 and the best version is picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUARVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUARVEL_VECTOR_CLONES
#endif
