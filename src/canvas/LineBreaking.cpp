/*
 * Splits a paragraph into lines greedily, using only the given character widths. BreakParagraph
 * scans from a line's start, remembering the latest place it may break, until a character
 * overflows; it then ends the line at that place and scans again from there. The character tests
 * above it decide which places count.
 */
#include "canvas/LineBreaking.h"

#include <algorithm>

namespace {

bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000';
}

} // namespace

bool IsClosingPunctuation(char32_t c) {
    switch (c) {
    case U'，':
    case U'。':
    case U'、':
    case U'；':
    case U'：':
    case U'！':
    case U'？':
    case U'）':
    case U'」':
    case U'』':
    case U'》':
    case U'】':
    case U'〉':
    case U'．':
    case U',':
    case U'.':
    case U';':
    case U':':
    case U'!':
    case U'?':
    case U')':
        return true;
    default:
        return false;
    }
}

bool IsCjkCharacter(char32_t c) {
    // The full-width forms from 0xFF00 are included, so a line may also break between a full-width
    // comma and the ideograph after it.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

std::vector<LineSpan> BreakParagraph(std::span<const char32_t> text, std::span<const double> widths,
                                     double maxWidth) {
    std::vector<LineSpan> lines;
    const std::size_t n = std::min(text.size(), widths.size());
    std::size_t start = 0;
    while (start < n) {
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        // The last place the line may end, and where the next one then starts.
        std::size_t breakEnd = kNone, breakNext = kNone;
        double width = 0;
        std::size_t i = start;
        bool overflow = false;
        for (; i < n; ++i) {
            if (IsBlank(text[i])) {
                // Blanks hang past the line's end; the next line starts after them.
                if (i > start)
                    breakEnd = i;
                breakNext = i + 1;
                width += widths[i];
                continue;
            }
            // Tested before the overflow check, so the break just before the overflowing character
            // counts: three ideographs 10 wide with maxWidth 20 give [0, 2) and [2, 3).
            if (i > start && IsCjkCharacter(text[i - 1]) && IsCjkCharacter(text[i]) &&
                !IsClosingPunctuation(text[i])) {
                breakEnd = i;
                breakNext = i;
            }
            // The first character is taken whatever its width; otherwise the line would be empty
            // and start would never advance.
            if (i > start && width + widths[i] > maxWidth) {
                overflow = true;
                break;
            }
            width += widths[i];
        }
        if (!overflow) {
            lines.push_back({start, n});
            break;
        }
        if (breakEnd == kNone) {
            // A word alone wider than the line is cut where it overflows, though not before
            // closing punctuation.
            std::size_t cut = i;
            // With widths of 1 and maxWidth 2, "ab," overflows at the comma; the cut moves from 2
            // to 1, giving "a" and "b,".
            while (cut > start + 1 && IsClosingPunctuation(text[cut]))
                --cut;
            breakEnd = breakNext = cut;
        }
        std::size_t end = breakEnd;
        while (end > start && IsBlank(text[end - 1]))
            --end;
        lines.push_back({start, end});
        start = breakNext;
        while (start < n && IsBlank(text[start]))
            ++start;
    }
    if (lines.empty())
        lines.push_back({n, n});
    return lines;
}
