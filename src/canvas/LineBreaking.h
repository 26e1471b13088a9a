// Where a paragraph breaks into lines, one rule for every back-end: the printer's wrapped
// diagnosis, the preview's and the PDF canvas's own line breaking give the same lines.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

// One line of a paragraph: characters [begin, end); the blank it broke at is on neither line.
struct LineSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Closing punctuation that never starts a line (，。、；：！？）」 and their ASCII kin).
bool IsClosingPunctuation(char32_t c);
// A character of Chinese (or Japanese, Korean) writing, between two of which a line may break.
bool IsCjkCharacter(char32_t c);

// Breaks the paragraph (no line breaks in it) into lines no wider than maxWidth, character i
// being widths[i] wide. A line breaks at a blank or between two CJK characters; a word breaks
// only when it alone is wider than the line, and no line starts with closing punctuation. A
// character wider than the line stands on a line of its own. An empty paragraph is one empty
// line.
std::vector<LineSpan> BreakParagraph(std::span<const char32_t> text, std::span<const double> widths,
                                     double maxWidth);
