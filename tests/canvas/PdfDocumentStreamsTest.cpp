// The canvas's own writing of a page's operators and deflated content, checked against what
// libharu itself writes for the same calls: the file must not change by a byte.
#include "canvas/PdfDocumentStreams.h"

#include "canvas/PdfPagePacker.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// A document whose pages are written into buffers of the test's (as the canvas writes them).
struct Document {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    std::vector<HPDF_Page> pages;
    std::vector<std::vector<std::uint8_t>> contents;
    Document() {
        HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
        contents.reserve(8);
    }
    ~Document() {
        // A page still diverted holds a stream of ours, which the library does not free.
        for (std::size_t n = 0; n < pages.size(); ++n)
            EndPageContent(pages[n], contents[n], false);
        HPDF_Free(doc);
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    HPDF_Page page() {
        HPDF_Page p = pages.emplace_back(HPDF_AddPage(doc));
        EXPECT_TRUE(BeginPageContent(p, contents.emplace_back()));
        return p;
    }
    // The page's content as it ends.
    PdfPageContent end(HPDF_Page p, std::size_t n) {
        PdfPageContent c = EndPageContent(p, contents[n], true);
        EXPECT_TRUE(c.ok);
        EXPECT_TRUE(c.toPack);
        return c;
    }
    std::string content(HPDF_Page p, std::size_t n) {
        const PdfPageContent c = end(p, n);
        return {c.bytes.begin(), c.bytes.end()};
    }
};

// Paths with whole numbers of every kind the library formats: zero, signs, digits, and values
// beyond its limit of 32767, which it writes as the limit.
TEST(PdfDocumentStreams, PathsAreWrittenAsTheLibraryWritesThem) {
    const std::vector<std::vector<PdfPathStep>> paths = {
        {{0, 0, true}, {1, -1, false}},
        {{4999, -7000, true}, {120, -3263, false}, {10, 100000, false}},
        {{-40000, 32767, true}, {32768, -32768, false}, {2147483647, -2147483647, false}},
        {{7, 7, true}, {7, 7, false}, {8, 9, true}, {-123456, 0, false}},
    };
    Document d;
    HPDF_Page library = d.page(), ours = d.page();
    for (const auto& path : paths) {
        for (const PdfPathStep& p : path)
            (p.move ? HPDF_Page_MoveTo : HPDF_Page_LineTo)(library, static_cast<HPDF_REAL>(p.x),
                                                           static_cast<HPDF_REAL>(p.y));
        HPDF_Page_Stroke(library);
        EXPECT_TRUE(StrokePath(ours, path));
    }
    ASSERT_EQ(HPDF_GetError(d.doc), HPDF_OK);
    EXPECT_EQ(d.content(ours, 1), d.content(library, 0));
}

// Every colour channel a canvas colour has, and text matrices of the angles and fractional
// positions the text is placed at.
TEST(PdfDocumentStreams, ColoursAndTextMatricesAreWrittenAsTheLibraryWritesThem) {
    Document d;
    HPDF_Page library = d.page(), ours = d.page();
    for (int v = 0; v < 256; ++v) {
        const HPDF_REAL r = static_cast<HPDF_REAL>(v) / 255.0f;
        const HPDF_REAL g = static_cast<HPDF_REAL>(255 - v) / 255.0f;
        HPDF_Page_SetRGBStroke(library, r, g, 0);
        HPDF_Page_SetRGBFill(library, 1, r, g);
        EXPECT_TRUE(SetPageRgb(ours, r, g, 0, true));
        EXPECT_TRUE(SetPageRgb(ours, 1, r, g, false));
    }
    HPDF_Page_BeginText(library);
    HPDF_Page_BeginText(ours);
    for (int degrees : {0, 30, 45, 90, 180, 270, -90}) {
        const double a = degrees * std::numbers::pi / 180.0;
        const auto c = static_cast<HPDF_REAL>(std::cos(a)), s = static_cast<HPDF_REAL>(std::sin(a));
        for (const HPDF_REAL x : {0.0f, 1943.26f, -301.5f, 0.000004f, -0.000004f, 4999.99999f}) {
            HPDF_Page_SetTextMatrix(library, c, s, -s, c, x, -x / 3);
            EXPECT_TRUE(SetPageTextMatrix(ours, c, s, -s, c, x, -x / 3));
        }
    }
    HPDF_Page_EndText(library);
    HPDF_Page_EndText(ours);
    ASSERT_EQ(HPDF_GetError(d.doc), HPDF_OK);
    EXPECT_EQ(d.content(ours, 1), d.content(library, 0));
}

// Reals of every size and sign the library limits, rounds near and cuts, in a sweep: the canvas
// formats them itself and must give the library's digits.
TEST(PdfDocumentStreams, RealsAreFormattedAsTheLibraryFormatsThem) {
    Document d;
    HPDF_Page library = d.page(), ours = d.page();
    HPDF_Page_BeginText(library);
    HPDF_Page_BeginText(ours);
    unsigned seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<HPDF_REAL>(seed >> 8) / static_cast<HPDF_REAL>(1u << 24);
    };
    for (int i = 0; i < 20000; ++i) {
        const HPDF_REAL scale = std::pow(10.0f, static_cast<HPDF_REAL>(i % 11) - 5.0f);
        HPDF_REAL v[6];
        for (HPDF_REAL& x : v)
            x = (next() * 2 - 1) * scale * 4; // up to +-400,000, beyond the library's limit
        v[0] = v[3] = 1;                      // a matrix the library accepts
        HPDF_Page_SetTextMatrix(library, v[0], v[1], v[2], v[3], v[4], v[5]);
        ASSERT_TRUE(SetPageTextMatrix(ours, v[0], v[1], v[2], v[3], v[4], v[5]));
    }
    for (const HPDF_REAL x : {0.0f, -0.0f, 0.999995f, 0.999994f, 1.000005f, -0.000004f, 2.999996f,
                              -7.999999f, 0.4999996f, 32766.99999f, 32767.0f, 32768.0f, -32768.0f,
                              12.5f, 99999.0f, 1e-30f, -1e30f}) {
        HPDF_Page_SetTextMatrix(library, 1, 0, 0, 1, x, -x);
        ASSERT_TRUE(SetPageTextMatrix(ours, 1, 0, 0, 1, x, -x));
    }
    HPDF_Page_EndText(library);
    HPDF_Page_EndText(ours);
    ASSERT_EQ(HPDF_GetError(d.doc), HPDF_OK);
    EXPECT_EQ(d.content(ours, 1), d.content(library, 0));
}

// What the library refuses is still refused, and reported by the library as before.
TEST(PdfDocumentStreams, WhatTheLibraryRefusesIsReportedByIt) {
    Document d;
    HPDF_Page page = d.page();
    EXPECT_FALSE(SetPageRgb(page, 1.5f, 0, 0, true));
    EXPECT_NE(HPDF_GetError(d.doc), HPDF_OK);
    HPDF_ResetError(d.doc);
    EXPECT_FALSE(SetPageTextMatrix(page, 1, 0, 0, 1, 0, 0)); // outside a text object
    EXPECT_NE(HPDF_GetError(d.doc), HPDF_OK);
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& in, std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size())), Z_OK);
    out.resize(n);
    return out;
}

// A page put back deflated is saved as the library would have saved it itself.
TEST(PdfDocumentStreams, APageDeflatedBesideIsSavedAsTheLibrarySavesIt) {
    const auto save = [](bool packBeside) {
        Document d;
        for (int n = 0; n < 3; ++n) {
            HPDF_Page page = d.page();
            HPDF_Page_MoveTo(page, 0, 0);
            for (int x = 0; x < 3000; x += 3)
                HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x),
                                 static_cast<HPDF_REAL>((x * 7919 + n) % 6000));
            HPDF_Page_Stroke(page);
            const std::size_t k = static_cast<std::size_t>(n);
            if (packBeside) {
                PdfPagePacker packer(0);
                packer.add(page, d.end(page, k).bytes);
                for (const PdfPagePacker::Page& p : packer.take(true))
                    EXPECT_TRUE(PutPackedContent(page, p.bytes));
                EXPECT_FALSE(EndPageContent(page, d.contents[k], true).toPack); // done already
            } else {
                // Not deflated beside: the library's stream takes the content back.
                EXPECT_TRUE(EndPageContent(page, d.contents[k], false).ok);
            }
        }
        std::vector<std::uint8_t> file;
        EXPECT_TRUE(SaveDocumentTo(d.doc, [&](std::span<const std::uint8_t> piece) {
            file.insert(file.end(), piece.begin(), piece.end());
            return true;
        }));
        return file;
    };
    const std::vector<std::uint8_t> library = save(false);
    ASSERT_GT(library.size(), 1000u);
    EXPECT_EQ(save(true), library);
}

// Pages come back in the order added, each deflated to zlib's default as the library deflates,
// with no threads, one, or several, whether taken as they finish or all at the end.
class PdfPagePackerThreads : public testing::TestWithParam<unsigned> {};

TEST_P(PdfPagePackerThreads, PagesComeBackInOrderDeflatedAsTheLibraryDeflates) {
    constexpr int kPages = 40; // beyond the pages that may wait
    std::vector<std::vector<std::uint8_t>> raw(kPages);
    for (int n = 0; n < kPages; ++n) {
        std::string text;
        for (int i = 0; i < 500 + n * 97; ++i)
            text += std::to_string((i * 2654435761u + static_cast<unsigned>(n)) % 9973) + " l\n";
        raw[static_cast<std::size_t>(n)].assign(text.begin(), text.end());
    }
    PdfPagePacker packer(GetParam());
    std::vector<PdfPagePacker::Page> back;
    for (int n = 0; n < kPages; ++n) {
        packer.add(&raw[static_cast<std::size_t>(n)], raw[static_cast<std::size_t>(n)]);
        if (n % 3 == 0)
            for (PdfPagePacker::Page& p : packer.take(false))
                back.push_back(std::move(p));
    }
    for (PdfPagePacker::Page& p : packer.take(true))
        back.push_back(std::move(p));
    EXPECT_TRUE(packer.take(true).empty());
    ASSERT_EQ(back.size(), raw.size());
    for (std::size_t n = 0; n < raw.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(back[n].id, &raw[n]);
        ASSERT_TRUE(back[n].ok);
        std::vector<std::uint8_t> expected(compressBound(static_cast<uLong>(raw[n].size())));
        uLongf size = static_cast<uLongf>(expected.size());
        ASSERT_EQ(compress2(expected.data(), &size, raw[n].data(),
                            static_cast<uLong>(raw[n].size()), Z_DEFAULT_COMPRESSION),
                  Z_OK);
        expected.resize(size);
        EXPECT_EQ(back[n].bytes, expected);
        EXPECT_EQ(Inflate(back[n].bytes, raw[n].size()), raw[n]);
    }
}

INSTANTIATE_TEST_SUITE_P(, PdfPagePackerThreads, testing::Values(0u, 1u, 3u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "Threads";
                         });

} // namespace
