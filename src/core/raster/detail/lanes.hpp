#pragma once
// Vectors of lanes for the hand-vectorised pixel loops (GCC and Clang vector extensions),
// and the lane moves their prefix sums are made of. Vectors are passed by reference and
// the helpers are inline: no vector crosses a call boundary in the non-vector build, whose
// ABI for 32-byte vectors differs from the AVX2 one.
#include <cstddef>
#include <cstring>
#include <utility>

namespace quarvel::detail {

// Bytes bytes of lanes of T, e.g. Vec<std::uint16_t, 32> holds sixteen 16-bit lanes.
template <class T, std::size_t Bytes>
using Vec [[gnu::vector_size(Bytes)]] = T;

template <class V>
constexpr int kLanesOf = static_cast<int>(sizeof(V) / sizeof(std::declval<V>()[0]));

// The vector at p, which need not be aligned.
template <class V>
inline void LoadLanes(V& v, const void* p) {
  std::memcpy(&v, p, sizeof v);
}
template <class V>
inline void StoreLanes(void* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// v += v moved up by S lanes, zeros coming in at the bottom.
template <int S, class V>
inline void AddShiftedUp(V& v) {
  constexpr int n = kLanesOf<V>;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    const V zero = {};
    v += __builtin_shufflevector(zero, v, (static_cast<int>(I) < S ? 0 : n + static_cast<int>(I) - S)...);
  }
  (std::make_index_sequence<n>{});
}

// out = the last K lanes of v, repeated across the vector (K divides the lane count).
template <int K, class V>
inline void RepeatLast(const V& v, V& out) {
  constexpr int n = kLanesOf<V>;
  static_assert(n % K == 0);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    out = __builtin_shufflevector(v, v, (n - K + static_cast<int>(I) % K)...);
  }
  (std::make_index_sequence<n>{});
}

// Inclusive prefix sums over groups of K lanes, within the vector: group g becomes the sum
// of groups 0..g, lane by lane, in log2(lanes / K) shifted adds (wrapping like the lanes).
template <int K, class V>
inline void PrefixSumGroups(V& v) {
  constexpr int n = kLanesOf<V>;
  if constexpr (K < n) {
    AddShiftedUp<K>(v);
    if constexpr (2 * K < n) PrefixSumGroups<2 * K>(v);
  }
}

}  // namespace quarvel::detail
