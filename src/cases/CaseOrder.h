// The newest-first order of a case list, computed in O(n log n) from one key per case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The permutation that this exchange sort applies to `keys`:
//     for i in 0..n-2: for j in i+1..n-1: if key[i] < key[j]: swap(i, j)
// Result[p] is the index of the element that ends at position p. The keys end in descending
// order; the order of equal keys is the sort's own, which is neither stable nor reversed.
std::vector<std::size_t> NewestFirstOrder(std::span<const std::int64_t> keys);
