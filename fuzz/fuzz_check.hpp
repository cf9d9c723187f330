#pragma once
// Check(ok): stops the fuzzer with the condition and its place when ok is false, so that
// libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>

#define Check(ok)                                                                 \
  do {                                                                            \
    if (!(ok)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #ok); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)
