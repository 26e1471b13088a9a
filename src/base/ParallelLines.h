// The lines of a long listing put together by a few threads and handed on in their order: on a
// folder of a hundred thousand cases the number formatting is most of a listing's own work.
#pragma once

#include "base/ParallelRuns.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// Calls `append(i, text)` for every i in [0, count), on any of `threads` threads, each adding
// line i with its line end to `text`; then `emit(text)` on this thread with the lines in the order
// of i, a block of lines at a time, so that the text held stays small. Each thread of a block
// calls `makeAppend()` first for an `append` with state of its own.
template <typename MakeAppend, typename Emit>
void FormatLinesInParallel(std::size_t count, unsigned threads, MakeAppend makeAppend, Emit emit) {
    constexpr std::size_t kPiece = 64, kPieces = 256;
    std::vector<std::string> pieces(kPieces);
    for (std::size_t first = 0; first < count; first += kPiece * kPieces) {
        const std::size_t end = std::min(count, first + kPiece * kPieces);
        const std::size_t used = (end - first + kPiece - 1) / kPiece;
        ForEachInParallelRuns(used, threads, [&] {
            return [&, append = makeAppend()](std::size_t p) mutable {
                std::string& text = pieces[p];
                text.clear();
                const std::size_t from = first + p * kPiece;
                for (std::size_t i = from; i < std::min(end, from + kPiece); ++i)
                    append(i, text);
            };
        });
        for (std::size_t p = 0; p < used; ++p)
            emit(std::string_view(pieces[p]));
    }
}
