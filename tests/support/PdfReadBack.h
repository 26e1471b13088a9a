// Reads a PDF file back with the poppler tools (pdfinfo, pdffonts, pdftotext, pdftohtml), so that
// tests check what a reader sees in the file rather than what the writer meant to put there.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// A word as pdftotext -bbox gives it, in points from the sheet's top-left corner.
struct PdfWord {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// A run of text in one font as pdftohtml -xml gives it.
struct PdfTextRun {
    std::string family;
    std::string text;
};

struct PdfFontRow {
    std::string name;
    std::string type;
    bool embedded = false;
    bool subset = false;
    bool toUnicode = false;
};

// The standard output of a command (empty when it could not run).
std::string RunCommand(const std::string& command);

// pdfinfo's "Key: value" lines.
std::map<std::string, std::string> ReadPdfInfo(const std::filesystem::path& pdf);
std::vector<PdfFontRow> ReadPdfFonts(const std::filesystem::path& pdf);
// What pdffonts, pdftotext and pdfinfo say on their error output while reading the file: empty
// when poppler reads it without a warning.
std::string ReadPdfWarnings(const std::filesystem::path& pdf);
// Words of one page (from 1).
std::vector<PdfWord> ReadPdfWords(const std::filesystem::path& pdf, int page = 1);
// The whole text of one page, words joined by single spaces in reading order.
std::string ReadPdfText(const std::filesystem::path& pdf, int page = 1);
std::vector<PdfTextRun> ReadPdfTextRuns(const std::filesystem::path& pdf, int page = 1);

// The first word with exactly this text; nullptr when there is none.
const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text);
