// Why this gives the exchange sort's permutation:
//
// 1. Pass i carries the element at i along the run of strict left-to-right maxima of positions
//    i..n-1: each of them moves to the next one's position, and the largest (its first occurrence)
//    lands at i.
// 2. Restricted to the elements whose key is at least w, a pass does the same thing to that
//    subsequence (smaller elements never decide whether a larger one is a new maximum), so the
//    final relative order of those elements is the exchange sort of that subsequence alone.
// 3. Take w = v, the key of one group of equal keys. In that subsequence every other element is
//    larger. A pass whose front element is larger moves no v-element; a pass whose front is a
//    v-element moves it past the v-elements that directly follow it, to the first larger
//    element's place. Reading the subsequence from the left, the group therefore behaves as a
//    queue: a v-element joins at the back, and each larger element moves the front to the back.
//
// Step 3 is done with a cursor on the queue's cyclic order (rotations move only the cursor; a new
// element is inserted just before it), and the insertions are placed afterwards in reverse with a
// Fenwick tree. Counting the larger elements between two members of a group is another Fenwick
// tree, filled group by group from the largest key down.
#include "cases/CaseOrder.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

namespace {

class Fenwick {
public:
    explicit Fenwick(std::size_t n) : tree_(n + 1, 0) {}
    // Starts with every slot holding 1.
    static Fenwick Ones(std::size_t n) {
        Fenwick f(n);
        for (std::size_t i = 1; i <= n; ++i) {
            f.tree_[i] += 1;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n)
                f.tree_[parent] += f.tree_[i];
        }
        return f;
    }
    void add(std::size_t pos, std::int64_t delta) {
        for (std::size_t i = pos + 1; i < tree_.size(); i += i & (~i + 1))
            tree_[i] += delta;
    }
    // Sum of slots [0, end).
    std::int64_t prefix(std::size_t end) const {
        std::int64_t s = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1))
            s += tree_[i];
        return s;
    }
    // The slot at which the prefix sum first exceeds k (slots hold 0 or 1).
    std::size_t findKth(std::int64_t k) const {
        std::size_t pos = 0;
        for (std::size_t step = std::bit_floor(tree_.size() - 1); step > 0; step >>= 1)
            if (pos + step < tree_.size() && tree_[pos + step] <= k) {
                pos += step;
                k -= tree_[pos];
            }
        return pos;
    }

private:
    std::vector<std::int64_t> tree_;
};

// The positions of `keys` largest key first, equal keys in ascending position: a stable sort.
// Keys of a span below 2^32 (the minutes of case dates span 2^26) are sorted by their digits,
// two passes of 16 bits, in place of comparisons.
std::vector<std::size_t> DescendingByKey(std::span<const std::int64_t> keys) {
    const std::size_t n = keys.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (n == 0)
        return order;
    const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
    const auto span = static_cast<std::uint64_t>(*hi) - static_cast<std::uint64_t>(*lo);
    if (span >= (std::uint64_t{1} << 32) || n < 256) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
        return order;
    }
    // Digits of (hi - key), so that ascending digits are descending keys; each pass is stable.
    std::vector<std::uint32_t> digits(n);
    for (std::size_t i = 0; i < n; ++i)
        digits[i] = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*hi) -
                                               static_cast<std::uint64_t>(keys[i]));
    std::vector<std::size_t> other(n);
    std::vector<std::size_t> counts(1 << 16);
    for (int shift = 0; shift < 32; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0);
        for (std::size_t i : order)
            ++counts[(digits[i] >> shift) & 0xFFFF];
        std::size_t at = 0;
        for (std::size_t& c : counts)
            at += std::exchange(c, at);
        for (std::size_t i : order)
            other[counts[(digits[i] >> shift) & 0xFFFF]++] = i;
        order.swap(other);
    }
    return order;
}

} // namespace

std::vector<std::size_t> NewestFirstOrder(std::span<const std::int64_t> keys) {
    const std::size_t n = keys.size();
    // Largest key first; within a group the original positions in ascending order.
    const std::vector<std::size_t> byKey = DescendingByKey(keys);
    std::vector<std::size_t> out;
    out.reserve(n);
    Fenwick larger(n); // 1 at the positions of elements already placed (all larger keys)
    std::vector<std::size_t> insertAt, linear;
    for (std::size_t g = 0; g < n;) {
        std::size_t end = g + 1;
        while (end < n && keys[byKey[end]] == keys[byKey[g]])
            ++end;
        if (end == g + 1) {
            // A key of its own: the queue of one ends where it starts.
            out.push_back(byKey[g]);
            larger.add(byKey[g], 1);
            g = end;
            continue;
        }
        const std::span<const std::size_t> group(byKey.data() + g, end - g);
        const std::size_t m = group.size();

        // The queue of step 3 as a cyclic list with a cursor on its front.
        insertAt.assign(m, 0);
        std::size_t size = 0, cursor = 0;
        for (std::size_t t = 0; t < m; ++t) {
            insertAt[t] = cursor;
            cursor = size == 0 ? 0 : cursor + 1;
            ++size;
            const std::size_t next = t + 1 < m ? group[t + 1] : n;
            const auto between =
                static_cast<std::size_t>(larger.prefix(next) - larger.prefix(group[t] + 1));
            cursor = (cursor + between % size) % size;
        }
        // Replay the insertions backwards: each takes the free slot its index names.
        Fenwick free = Fenwick::Ones(m);
        linear.assign(m, 0);
        for (std::size_t t = m; t-- > 0;) {
            const std::size_t slot = free.findKth(static_cast<std::int64_t>(insertAt[t]));
            linear[slot] = group[t];
            free.add(slot, -1);
        }
        for (std::size_t k = 0; k < m; ++k)
            out.push_back(linear[(cursor + k) % m]);

        for (std::size_t pos : group)
            larger.add(pos, 1);
        g = end;
    }
    return out;
}
