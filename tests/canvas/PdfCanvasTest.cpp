#include "canvas/PdfCanvas.h"

#include "PdfReadBack.h"
#include "TempFolder.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace {

constexpr double kPt = kPdfPointsPerUnit;
constexpr int kHeight = 100; // font size 90 units, 10.8 points
constexpr double kSize = 90;
constexpr double kDigit = 45; // Times-Roman digits are half an em

// One page drawn by `draw` on a fresh canvas with the report's font, written to a file.
struct OnePage {
    TempFolder folder;
    std::filesystem::path file = folder / "page.pdf";

    explicit OnePage(const std::function<void(PdfCanvas&)>& draw) {
        PdfCanvas canvas;
        canvas.BeginPage();
        canvas.SelectFont(Font{"宋体", kHeight});
        canvas.SetBkMode(BkMode::Transparent);
        draw(canvas);
        canvas.EndPage();
        const auto bytes = canvas.Save();
        EXPECT_TRUE(bytes.has_value()) << canvas.errorText();
        if (bytes) {
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<std::streamsize>(bytes->size()));
        }
    }
    std::vector<PdfWord> words() const { return ReadPdfWords(file); }
    std::string text() const { return ReadPdfText(file); }
};

TEST(PdfCanvas, PageIsA4AndTheLatinAndChineseFontsAreEmbeddedSubsetsOncePerDocument) {
    OnePage page([](PdfCanvas& c) {
        c.TextOut(500, 500, "肺活量123");
        c.EndPage();
        c.BeginPage();
        c.SelectFont(Font{"宋体", kHeight});
        c.TextOut(500, 500, "肺活量456");
    });
    EXPECT_EQ(ReadPdfInfo(page.file)["Page size"], "595 x 842 pts (A4)");
    EXPECT_EQ(ReadPdfInfo(page.file)["Pages"], "2");
    const std::vector<PdfFontRow> fonts = ReadPdfFonts(page.file);
    ASSERT_EQ(fonts.size(), 2u); // both pages share them
    bool chinese = false, latin = false;
    for (const PdfFontRow& f : fonts) {
        EXPECT_TRUE(f.embedded && f.subset && f.toUnicode) << f.name;
        chinese = chinese || (f.name.ends_with("+UMingCN") && f.type.find("CID") != std::string::npos);
        latin = latin || f.name.ends_with("+LiberationSerif");
    }
    EXPECT_TRUE(chinese);
    EXPECT_TRUE(latin);
    EXPECT_EQ(ReadPdfWarnings(page.file), "");
    EXPECT_EQ(page.text(), "肺活量123");
    EXPECT_EQ(ReadPdfText(page.file, 2), "肺活量456");
}

TEST(PdfCanvas, ChineseAndDigitsOfOneStringGoToTheirOwnFontsAndChineseAdvancesByTheSize) {
    OnePage page([](PdfCanvas& c) {
        c.TextOut(500, 500, "肺活量123");
        c.TextOut(500, 1000, "肺活量");
    });
    const std::vector<PdfTextRun> runs = ReadPdfTextRuns(page.file);
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "肺活量");
    EXPECT_TRUE(runs[0].family.ends_with("UMingCN")) << runs[0].family;
    EXPECT_EQ(runs[1].text, "123");
    EXPECT_TRUE(runs[1].family.ends_with("LiberationSerif")) << runs[1].family;

    const auto words = page.words();
    const PdfWord* mixed = FindWord(words, "肺活量123");
    const PdfWord* chinese = FindWord(words, "肺活量");
    ASSERT_TRUE(mixed && chinese);
    // The logical x of 500 lands at 60 points; one em per Chinese character, half an em a digit.
    EXPECT_NEAR(mixed->xMin, 500 * kPt, 0.01);
    EXPECT_NEAR(chinese->xMax - chinese->xMin, 3 * kSize * kPt, 0.01);
    EXPECT_NEAR(mixed->xMax - mixed->xMin, (3 * kSize + 3 * kDigit) * kPt, 0.01);
}

TEST(PdfCanvas, TextOutHonoursCentreAndRightAlignment) {
    OnePage page([](PdfCanvas& c) {
        c.SetTextAlign(kTaCenter);
        c.TextOut(2000, 500, "1234");
        c.SetTextAlign(kTaRight);
        c.TextOut(2000, 1000, "56");
    });
    const auto words = page.words();
    const PdfWord* centred = FindWord(words, "1234");
    const PdfWord* right = FindWord(words, "56");
    ASSERT_TRUE(centred && right);
    EXPECT_NEAR(centred->xMin, (2000 - 2 * kDigit) * kPt, 0.01);
    EXPECT_NEAR(right->xMax, 2000 * kPt, 0.01);
}

TEST(PdfCanvas, SingleLineCellNarrowerThanItsTextShowsOnlyWhatFits) {
    OnePage page([](PdfCanvas& c) {
        // Four digits (180 units) fit in 200; the fifth would overflow and ends the text.
        c.DrawText("0123456789", Rect{500, 500, 700, 800}, kDtSingleLine | kDtVCenter);
        c.DrawText("肺活量肺活量", Rect{500, 1500, 700, 1800}, kDtSingleLine);
    });
    EXPECT_EQ(page.text(), "0123 肺活");
}

TEST(PdfCanvas, MultiLineTextBreaksBeforeTheOverflowingCharacterAndAtLineBreaks) {
    OnePage page([](PdfCanvas& c) {
        c.DrawText("01234567", Rect{500, 500, 700, 1500}, kDtLeft);
        c.DrawText("肺活量肺活", Rect{1500, 500, 1700, 1500}, kDtLeft);
        // CR LF is one break, two LFs are two; the fourth line is beyond the rectangle.
        c.DrawText("ab\r\ncd\n\nef\ngh", Rect{2500, 500, 4000, 500 + 4 * 90}, kDtLeft);
    });
    const auto words = page.words();
    const PdfWord* first = FindWord(words, "0123");
    const PdfWord* second = FindWord(words, "4567");
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(second->yMin - first->yMin, kSize * kPt, 0.01);
    EXPECT_NEAR(second->xMin, first->xMin, 0.01);
    for (const char* w : {"肺活", "量肺", "活"})
        EXPECT_TRUE(FindWord(words, w)) << w;

    const PdfWord* ab = FindWord(words, "ab");
    const PdfWord* cd = FindWord(words, "cd");
    const PdfWord* ef = FindWord(words, "ef");
    ASSERT_TRUE(ab && cd && ef);
    EXPECT_NEAR(cd->yMin - ab->yMin, kSize * kPt, 0.01);
    EXPECT_NEAR(ef->yMin - ab->yMin, 3 * kSize * kPt, 0.01);
    EXPECT_NEAR(cd->xMin, 2500 * kPt, 0.01);
    EXPECT_FALSE(FindWord(words, "gh"));
}

// The same breaks as the printer's wrapped text: words whole, no line starting with closing
// punctuation.
TEST(PdfCanvas, MultiLineTextBreaksAtBlanksAndNotBeforeClosingPunctuation) {
    OnePage page([](PdfCanvas& c) {
        c.DrawText("Repeat spirometry in 6 months.", Rect{500, 500, 1400, 1500}, kDtLeft);
        c.DrawText("肺功能正常，建议复查。", Rect{2500, 500, 2500 + 5 * 90, 1500}, kDtLeft);
    });
    const auto words = page.words();
    for (const char* w : {"Repeat", "spirometry", "months.", "肺功能正", "常，建议复", "查。"})
        EXPECT_TRUE(FindWord(words, w)) << w;
    const PdfWord* repeat = FindWord(words, "Repeat");
    const PdfWord* months = FindWord(words, "months.");
    ASSERT_TRUE(repeat && months);
    EXPECT_NEAR(months->xMin, repeat->xMin, 0.01);
}

TEST(PdfCanvas, MeasuringAndUnshowableCharacters) {
    PdfCanvas c;
    c.SelectFont(Font{"宋体", kHeight});
    EXPECT_EQ(c.GetTextExtent(""), (Size{0, 0}));
    EXPECT_EQ(c.GetTextExtent("肺1"), (Size{static_cast<int>(kSize + kDigit), 90}));
    // Measure only: the rectangle becomes the text's extent, two lines of 4 and 2 digits.
    Rect r{100, 100, 300, 1000};
    c.DrawText("012345", r, kDtCalcRect);
    EXPECT_EQ(r, (Rect{100, 100, 100 + 4 * 45, 100 + 2 * 90}));

    OnePage page([](PdfCanvas& p) {
        p.TextOut(500, 500,
                  "a\xF0\x9F\x98\x80\xFF"
                  "b");
    });
    EXPECT_EQ(page.text(), "a??b"); // a character neither font has, and a malformed byte
}

TEST(PdfCanvas, SelectionsReturnWhatWasSelectedBefore) {
    PdfCanvas c;
    // A state saved before the page has no library state to restore on it.
    const int early = c.SaveDC();
    c.BeginPage();
    EXPECT_TRUE(c.RestoreDC(early));
    EXPECT_TRUE(c.ok());
    for (Colour colour : {0x000001u, 0x010203u, 0xFEFDFCu, 0xFFFFFFu}) {
        c.SetTextColor(colour);
        EXPECT_EQ(c.SetTextColor(0), colour);
        c.SetBkColor(colour);
        EXPECT_EQ(c.SetBkColor(0), colour);
    }
    const Pen dotted{PenStyle::Dot, 1, 0xC0C0C0};
    c.SelectPen(dotted);
    EXPECT_EQ(c.SelectPen(Pen{}), dotted);
    const Font title{"宋体", 150};
    c.SelectFont(title);
    EXPECT_DOUBLE_EQ(c.fontSize(), 135.0);
    const int saved = c.SaveDC();
    c.SelectFont(Font{"Times New Roman", 300});
    c.SetTextAlign(kTaRight);
    EXPECT_TRUE(c.RestoreDC(saved));
    EXPECT_EQ(c.SelectFont(title), title);
    EXPECT_EQ(c.SetTextAlign(0), kTaLeft | kTaTop);
    EXPECT_FALSE(c.RestoreDC(saved));
    c.EndPage();
    EXPECT_TRUE(c.Save().has_value());
}

// The page as pdftoppm renders it in grey at 36 dpi (half a pixel per point).
struct GreyPage {
    int width = 0, height = 0;
    std::string pixels;
    explicit GreyPage(const OnePage& page) {
        const std::filesystem::path out = page.folder / "page";
        RunCommand("pdftoppm -r 36 -gray -singlefile '" + page.file.string() + "' '" +
                   out.string() + "'");
        std::ifstream in(out.string() + ".pgm", std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        in.get();
        pixels.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ("P5", magic);
        EXPECT_EQ(std::size_t(width) * std::size_t(height), pixels.size());
    }
    // Dark at logical (x, y)?
    bool dark(int x, int y) const {
        const int px = static_cast<int>(x * kPt / 2), py = static_cast<int>(y * kPt / 2);
        if (px < 0 || py < 0 || px >= width || py >= height)
            return false;
        return static_cast<unsigned char>(
                   pixels[std::size_t(py) * std::size_t(width) + std::size_t(px)]) < 128;
    }
};

// A clip cuts what is drawn after it, lines and fills alike, until ResetClip or the RestoreDC of a
// save made before it; what came before it stays whole.
TEST(PdfCanvas, AClipRectCutsLaterDrawingUntilResetOrRestored) {
    const OnePage page([](PdfCanvas& c) {
        c.SelectPen({PenStyle::Solid, 60, 0x000000});
        c.MoveTo(0, 1000);
        c.LineTo(5000, 1000);
        const int saved = c.SaveDC();
        c.IntersectClipRect({2000, 0, 3000, 7000});
        c.MoveTo(0, 2000);
        c.LineTo(5000, 2000);
        c.FillSolidRect(0, 3000, 5000, 100, 0x000000);
        c.IntersectClipRect({0, 0, 2500, 7000}); // within the first: 2000..2500
        c.MoveTo(0, 3500);
        c.LineTo(5000, 3500);
        c.ResetClip();
        c.MoveTo(0, 4000);
        c.LineTo(5000, 4000);
        c.IntersectClipRect({2000, 0, 3000, 7000});
        c.RestoreDC(saved);
        c.MoveTo(0, 5000);
        c.LineTo(5000, 5000);
    });
    const GreyPage grey(page);
    ASSERT_GT(grey.width, 0);
    struct Row {
        int y;
        bool left, middle, right; // at x 1000, 2300, 4000
    };
    for (const Row& r : {Row{1000, true, true, true}, Row{2000, false, true, false},
                         Row{3050, false, true, false}, Row{3500, false, true, false},
                         Row{4000, true, true, true}, Row{5000, true, true, true}}) {
        EXPECT_EQ(r.left, grey.dark(1000, r.y)) << "y " << r.y;
        EXPECT_EQ(r.middle, grey.dark(2300, r.y)) << "y " << r.y;
        EXPECT_EQ(r.right, grey.dark(4000, r.y)) << "y " << r.y;
    }
    EXPECT_FALSE(grey.dark(2700, 3500)) << "the inner clip also cuts within the outer one";
}

// Each page is compressed when it ends and the document is saved through the sink in pieces:
// every page of a long document still reads back, and a sink that refuses a piece stops the save.
TEST(PdfCanvas, FinishedPagesReadBackAndTheSaveArrivesInPieces) {
    constexpr int kPages = 40;
    PdfCanvas c;
    for (int page = 1; page <= kPages; ++page) {
        c.BeginPage();
        c.SelectFont(Font{"宋体", kHeight});
        c.SaveDC();
        c.IntersectClipRect({0, 0, 5000, 7000});
        c.TextOut(500, 500, "page " + std::to_string(page) + " 肺活量");
        unsigned noise = static_cast<unsigned>(page); // a curve's worth of segments that
        for (int x = 0; x < 4000; x += 4) {           // compress poorly, so pieces are many
            noise = noise * 1103515245u + 12345u;
            c.LineTo(500 + x, 2000 + static_cast<int>(noise >> 16) % 3000);
        }
        c.EndPage(); // with the save and the clip still in force
    }
    TempFolder folder;
    const auto file = folder / "long.pdf";
    std::ofstream out(file, std::ios::binary);
    std::size_t pieces = 0, largest = 0;
    ASSERT_TRUE(c.SaveTo([&](std::span<const std::uint8_t> piece) {
        ++pieces;
        largest = std::max(largest, piece.size());
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(piece.size()));
        return true;
    })) << c.errorText();
    out.close();
    EXPECT_GT(pieces, 1u);
    EXPECT_LE(largest, 64u * 1024u + 4096u);
    EXPECT_EQ(ReadPdfInfo(file)["Pages"], std::to_string(kPages));
    for (int page : {1, 17, kPages})
        EXPECT_EQ(ReadPdfText(file, page), "page " + std::to_string(page) + " 肺活量");

    int calls = 0;
    EXPECT_FALSE(c.SaveTo([&](std::span<const std::uint8_t>) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

TEST(PdfCanvas, LibraryErrorIsCollectedAndTheDocumentIsNotGiven) {
    PdfCanvas c;
    c.BeginPage();
    c.SelectFont(Font{"宋体", 1000}); // larger than the library accepts
    c.TextOut(100, 100, "1");
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(c.errorText().empty());
    EXPECT_FALSE(c.Save().has_value());
}

} // namespace
