// The lines of a long listing put together by a few threads and written in their order: on a
// folder of a hundred thousand cases the number formatting is most of the listing's own work.
#pragma once

#include "base/ParallelRuns.h"
#include "cases/CaseStore.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Calls `append(i, text)` for every i in [0, count), on any of the threads, each adding line i
// with its line end to `text`; writes the lines to `out` in the order of i. Blocks of lines at a
// time, so that the text held stays small. False when a write failed.
template <typename AppendLine>
bool WriteLinesInParallel(std::FILE* out, std::size_t count, AppendLine append) {
    constexpr std::size_t kPiece = 64, kPieces = 256;
    std::vector<std::string> pieces(kPieces);
    bool written = true;
    for (std::size_t first = 0; first < count; first += kPiece * kPieces) {
        const std::size_t end = std::min(count, first + kPiece * kPieces);
        const std::size_t used = (end - first + kPiece - 1) / kPiece;
        ForEachInParallelRuns(used, kScanThreads, [&] {
            return [&](std::size_t p) {
                std::string& text = pieces[p];
                text.clear();
                const std::size_t from = first + p * kPiece;
                for (std::size_t i = from; i < std::min(end, from + kPiece); ++i)
                    append(i, text);
            };
        });
        for (std::size_t p = 0; p < used; ++p)
            written = std::fwrite(pieces[p].data(), 1, pieces[p].size(), out) == pieces[p].size() &&
                      written;
    }
    return written;
}
