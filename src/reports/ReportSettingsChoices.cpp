/*
 * Works out what the report settings dialog shows and what its choices mean, as functions of their
 * arguments with no state of their own. A row number is also the index into the case list, so the
 * texts, the preselection and the confirmed selection all rely on the list keeping its order in
 * between. ConfirmReportSettings turns the selected rows into the ReportSelection, and
 * OffersBronchodilator tells whether two rows can form a pair.
 */
#include "reports/ReportSettingsChoices.h"

#include "canvas/Utf8Char.h"

#include <algorithm>

namespace {

// The first `count` characters, never splitting one.
std::string Prefix(std::string_view s, std::size_t count) {
    // Advances by whole characters and stops at the end, so a shorter text comes back complete.
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < s.size(); ++n)
        pos += NextUtf8Char(s, pos).length;
    return std::string(s.substr(0, pos));
}

} // namespace

// For a 600 by 450 area at the origin, ch = 30: the list runs from 120 to 360 and the buttons
// start at 390. The free strip of one ch between them is where BronchodilatorBoxRect puts its box.
ReportSettingsLayout LayoutReportSettings(const Rect& c) {
    const int l = c.left, t = c.top, r = c.right, b = c.bottom;
    const int W = r - l, H = b - t;
    const int mx = W / 15, cw = W / 5, ch = H / 15;
    const int d = cw + 2 * mx;
    const auto box = [](int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; };
    ReportSettingsLayout out;
    out.trendBox = box(l + mx, t + H / 90, 2 * cw, ch);
    out.standardBox = {out.trendBox.right + mx / 2, out.trendBox.top, r - mx, out.trendBox.bottom};
    out.fromLabel = box(l + d, t + 3 * ch / 2, 2 * cw, ch);
    out.toLabel = box(l + d, t + 5 * ch / 2, 2 * cw, ch);
    out.fromDate = box(l + 2 * d, t + 3 * ch / 2, 2 * cw, ch);
    out.toDate = box(l + 2 * d, t + 5 * ch / 2, 2 * cw, ch);
    out.list = box(l + mx, t + 4 * ch, W - 2 * mx, H - 7 * ch);
    out.ok = box(l + W / 15, b - 2 * ch, cw, ch);
    out.cancel = box(r - W / 15 - cw, b - 2 * ch, cw, ch);
    return out;
}

int WholeRowListHeight(int listHeight, int headerHeight, int rowHeight) {
    if (rowHeight <= 0)
        return listHeight;
    // Two header heights are set aside before counting rows: 240 high with a header of 20 and rows
    // of 18 gives 11 rows and a height of 238.
    const int rows = std::max(0, (listHeight - 2 * headerHeight) / rowHeight);
    return rows * rowHeight + 2 * headerHeight;
}

std::vector<std::string> ReportRowTexts(const CaseList& cases) {
    std::vector<std::string> rows;
    rows.reserve(cases.size());
    for (const CaseEntry& e : cases)
        rows.push_back(FieldText(e.header.dateTime));
    return rows;
}

ReportDateTexts ReportCaseDates(const CaseList& cases) {
    if (cases.empty())
        return {};
    // The earlier day is taken from the back and the later from the front, which relies on a list
    // running newest first.
    return {Prefix(FieldText(cases.back().header.dateTime), 10),
            Prefix(FieldText(cases.front().header.dateTime), 10)};
}

int PreselectedReportRow(const CaseList& cases, int currentIndex) {
    if (currentIndex < 0 || currentIndex >= static_cast<int>(cases.size()))
        return -1;
    const std::string current = FieldText(cases[std::size_t(currentIndex)].header.dateTime);
    // The first match wins, so with equal date texts the result may be a row above currentIndex.
    for (std::size_t row = 0; row < cases.size(); ++row)
        if (FieldText(cases[row].header.dateTime).starts_with(current))
            return static_cast<int>(row);
    return -1;
}

Colour ReportRowColour(const CaseHeader& header) {
    return header.plausible != 0 ? kPlausibleRowColour : kImplausibleRowColour;
}

std::optional<ReportSelection> ConfirmReportSettings(std::vector<int> selectedRows, int rowCount,
                                                     bool trend, bool bronchodilator) {
    // Rows {2, 9, 0, 2} of 5 become {0, 2}; the pair test below needs this distinct count.
    std::erase_if(selectedRows, [rowCount](int row) { return row < 0 || row >= rowCount; });
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    if (selectedRows.empty()) {
        if (!trend || rowCount <= 0)
            return std::nullopt;
        // The last row is put in so that the selection still names a case.
        return ReportSelection{ReportMode::TrendOnly, {rowCount - 1}};
    }
    const bool pair = bronchodilator && selectedRows.size() == 2;
    return ReportSelection{trend ? ReportMode::CasesAndTrend : ReportMode::CasesOnly,
                           std::move(selectedRows), pair};
}

bool OffersBronchodilator(const CaseList& cases, std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.size() != 2)
        return false;
    // A row outside the list refuses the offer, whereas ConfirmReportSettings drops it.
    for (int r : rows)
        if (r < 0 || static_cast<std::size_t>(r) >= cases.size())
            return false;
    const std::string a = FieldText(cases[static_cast<std::size_t>(rows[0])].header.dateTime);
    const std::string b = FieldText(cases[static_cast<std::size_t>(rows[1])].header.dateTime);
    // The length test keeps two empty or short texts from passing as the same day.
    return a.size() >= 10 && b.size() >= 10 && a.compare(0, 10, b, 0, 10) == 0;
}

// listBottom is separate from `l.list` because a list cut to whole rows ends higher: with 358 and
// buttons at 390, the box is 24 high from 362.
Rect BronchodilatorBoxRect(const ReportSettingsLayout& l, int listBottom) {
    const int gap = l.ok.top - listBottom;
    const int height = std::min(l.ok.height(), gap * 3 / 4);
    const int top = listBottom + (gap - height) / 2;
    return {l.list.left, top, l.list.right, top + height};
}
