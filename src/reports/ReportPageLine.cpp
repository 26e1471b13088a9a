#include "reports/ReportPageLine.h"

#include <cstdio>

namespace {

constexpr int kTextId = 104;       // CASE: "ID:"
constexpr int kTextUserName = 105; // CASE: "User Name:"

std::string Replace(std::string text, std::string_view key, const std::string& value) {
    if (const std::size_t at = text.find(key); at != std::string::npos)
        text.replace(at, key.size(), value);
    return text;
}

} // namespace

std::string ReportPageNumberText(const LanguageTable& texts, int pageNumber, int pageCount) {
    return Replace(
        Replace(texts.text("REPORT", kTextReportPageOf), "{n}", std::to_string(pageNumber)), "{m}",
        std::to_string(pageCount));
}

std::string ReportPatientId(const ReportData& data) {
    if (data.userId < 0)
        return {};
    char id[32];
    std::snprintf(id, sizeof id, "%08d", data.userId);
    return id;
}

void DrawReportPageLine(PageCanvas& c, const ReportLayout& layout, const Rect& page,
                        const ReportData& data, int pageNumber, int pageCount) {
    CanvasStateGuard guard(c);
    // The classic bands end two fiftieths above the bottom: the line sits in the lower one of
    // them, clear of the diagnosis band's frame.
    const int g = page.height() / 50, xm = page.width() / 20;
    Rect line{page.left + xm, page.bottom - 3 * g / 2, page.right - xm, page.bottom - g / 2};
    const auto select = [&](int height) {
        c.SelectFont(Font{"宋体", height, 0, 0, kFontWeightNormal, 0, 0x20});
    };
    select(layout.patientFontHeight);
    c.SetBkMode(BkMode::Transparent);
    c.SetTextColor(0x000000);
    const LanguageTable& lang = data.texts;
    const std::string who = lang.text("CASE", kTextUserName) + " " + data.userName + "    " +
                            lang.text("CASE", kTextId) + " " + ReportPatientId(data);
    const std::string place = ReportPageNumberText(lang, pageNumber, pageCount);
    // A long name (the user table holds 50 characters) is never cut: the line's letters shrink
    // to fit beside the page number, down to 60 %, and below that the name and ID take the
    // upper half of the margin and the page number the lower.
    const int gap = 2 * c.GetTextExtent(" ").cx + 1;
    const int room = line.width() - gap;
    const int wide = c.GetTextExtent(who).cx + c.GetTextExtent(place).cx;
    if (wide > room && wide > 0) {
        const int smallest = layout.patientFontHeight * 3 / 5;
        const int fitting =
            static_cast<int>(static_cast<long long>(layout.patientFontHeight) * room / wide);
        if (fitting >= smallest) {
            select(fitting);
        } else {
            select(smallest);
            Rect upper{line.left, page.bottom - 2 * g, line.right, page.bottom - g};
            c.DrawText(who, upper, kDtLeft | kDtVCenter | kDtWordBreak);
            line = Rect{line.left, page.bottom - g, line.right, page.bottom};
            c.DrawText(place, line, kDtRight | kDtVCenter | kDtSingleLine);
            return;
        }
    }
    c.DrawText(who, line, kDtLeft | kDtVCenter | kDtSingleLine);
    c.DrawText(place, line, kDtRight | kDtVCenter | kDtSingleLine);
}
