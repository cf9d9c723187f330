#pragma once
// Splitting long pixel work over several cores inside one synchronous call.
#include <functional>

namespace quarvel {

// How many threads raster work may use: 0 (the default) means every core; 1 forces one
// thread (benchmarks, reproducible timing). Applies to calls started afterwards, ours and
// OpenCV's alike (its resizing and colour conversions run on its own pool).
void SetRasterThreads(int n);
int RasterThreads();  // the effective count, at least 1

// Splits [0, n) into at most `parts` contiguous ranges of at least min_chunk items and runs
// fn(part, begin, end) for each, the first on the calling thread. Returns when all are done.
// parts <= 0 means RasterThreads().
void ParallelRanges(int n, int min_chunk, const std::function<void(int part, int begin, int end)>& fn, int parts = 0);

// How many ranges ParallelRanges(n, min_chunk, ..., parts) will make.
int RangeCount(int n, int min_chunk, int parts = 0);

}  // namespace quarvel
