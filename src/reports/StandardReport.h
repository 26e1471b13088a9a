// The standard report's pages: one per test session (StandardSession.h), drawn on a PageCanvas
// for the printer, its preview and the PDF alike, each with the page line of every layout.
#pragma once

#include "reports/StandardSession.h"

#include <functional>
#include <string>
#include <string_view>

// The pages of the sessions (at least 1: a selection without a session gets a page saying so).
int StandardReportPageCount(const ReportData& data);
// Page `pageNumber` (from 1) of `pageCount`; `wrap` breaks the diagnosis into lines of a width
// (the report's WrapTextToWidth) where the layout asks for it.
using StandardTextWrap = std::function<std::string(PageCanvas&, std::string_view, int)>;
void ComposeStandardReportPage(PageCanvas& canvas, const ReportLayout& layout, const Rect& page,
                               int pageNumber, int pageCount, const ReportData& data,
                               const StandardTextWrap& wrap);
