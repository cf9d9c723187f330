#pragma once
// The home screen's space figures: the share of the free space that the documents take.
#include <cstdint>
#include <string>

namespace quarvel::device {

inline double BytesToMegabytes(double bytes) { return bytes / 1024 / 1024; }

// p = used / free × 100 cut toward zero; not a finite number (free space 0) counts as 0.
std::int64_t UsedSharePercent(double used_mb, double free_mb);

// The share label: p + " %", or " <0.1 %" when p is 0 while documents take some space.
std::string UsedShareLabel(std::int64_t percent, double used_mb);

}  // namespace quarvel::device
