/*
 * Runs the poppler command-line tools through the shell and takes their printed text apart with
 * string searches and regular expressions. The readers quote the path, let RunCommand collect the
 * output and parse the returned string; nothing is kept between calls. Error output is dropped,
 * except in ReadPdfWarnings, which returns only that. A tool that prints nothing therefore gives
 * an empty result, not an error.
 */
#include "PdfReadBack.h"

#include <array>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>

namespace {

// The shell expands nothing inside single quotes, but a single quote cannot stand there itself.
// Each one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quote(const std::filesystem::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string Unescape(std::string s) {
    // The ampersand entity must come last: &amp;lt; stands for the text &lt;, and decoding &amp;
    // first would turn it into <.
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""}, {"&apos;", "'"},
        {"&#34;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::string(from).size(), to);
    return s;
}

} // namespace

std::string RunCommand(const std::string& command) {
    // The deleter closes the pipe and waits for the command on every path; its exit status is
    // dropped.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0)
        out.append(buf.data(), n);
    return out;
}

std::map<std::string, std::string> ReadPdfInfo(const std::filesystem::path& pdf) {
    std::map<std::string, std::string> info;
    std::istringstream in(RunCommand("pdfinfo " + Quote(pdf) + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        // Only the first colon splits the line, so a value such as a time, 10:30, stays whole.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const auto value = line.find_first_not_of(' ', colon + 1);
        info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return info;
}

std::vector<PdfFontRow> ReadPdfFonts(const std::filesystem::path& pdf) {
    std::vector<PdfFontRow> fonts;
    std::istringstream in(RunCommand("pdffonts " + Quote(pdf) + " 2>/dev/null"));
    std::string line;
    std::getline(in, line); // header
    std::getline(in, line); // rule
    // name, type (one or more words), encoding, emb, sub, uni, object id, generation
    const std::regex row(
        R"(^(\S+)\s+(.+?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
    // The lazy type group grows only until the rest of the row fits: in "F CID TrueType Identity-H
    // yes yes no 8 0" it ends as "CID TrueType". Lines that do not fit are skipped.
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            fonts.push_back({m[1], m[2], m[4] == "yes", m[5] == "yes", m[6] == "yes"});
    }
    return fonts;
}

std::string ReadPdfWarnings(const std::filesystem::path& pdf) {
    // The order of the redirections matters: error output joins the pipe first, then standard
    // output is discarded. The other way round both would be lost. With && a failing tool stops
    // the ones after it.
    return RunCommand("{ pdffonts " + Quote(pdf) + " && pdftotext " + Quote(pdf) +
                      " - && pdfinfo " + Quote(pdf) + "; } 2>&1 >/dev/null");
}

std::vector<PdfWord> ReadPdfWords(const std::filesystem::path& pdf, int page) {
    std::vector<PdfWord> words;
    const std::string p = std::to_string(page);
    const std::string xml =
        RunCommand("pdftotext -bbox -f " + p + " -l " + p + " " + Quote(pdf) + " - 2>/dev/null");
    const std::regex word(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    // The iterator and its matches point into xml, which must therefore outlive the loop.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        words.push_back(
            {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), Unescape(m[5])});
    }
    return words;
}

std::string ReadPdfText(const std::filesystem::path& pdf, int page) {
    std::string text;
    for (const PdfWord& w : ReadPdfWords(pdf, page))
        text += (text.empty() ? "" : " ") + w.text;
    return text;
}

std::vector<PdfTextRun> ReadPdfTextRuns(const std::filesystem::path& pdf, int page) {
    const std::string p = std::to_string(page);
    const std::string xml = RunCommand("pdftohtml -xml -stdout -i -q -f " + p + " -l " + p + " " +
                                       Quote(pdf) + " 2>/dev/null");
    std::map<std::string, std::string> families;
    const std::regex fontSpec(R"re(<fontspec id="(\d+)"[^>]*family="([^"]*)")re");
    // Text runs name their font only by id, so the families are gathered first.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), fontSpec);
         it != std::sregex_iterator(); ++it)
        families[(*it)[1]] = (*it)[2];
    std::vector<PdfTextRun> runs;
    const std::regex text(R"re(<text [^>]*font="(\d+)"[^>]*>(.*?)</text>)re");
    // An id without a fontspec gives an empty family. Inline tags such as <b> stay in the text.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text); it != std::sregex_iterator();
         ++it)
        runs.push_back({families[(*it)[1]], Unescape((*it)[2])});
    return runs;
}

// The pointer leads into the caller's vector and is valid only while that vector lives unchanged.
const PdfWord* FindWord(const std::vector<PdfWord>& words, const std::string& text) {
    for (const PdfWord& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}
