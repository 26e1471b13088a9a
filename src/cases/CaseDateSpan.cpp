/*
 * Finds the oldest and newest test among the chosen cases in one pass and joins their days. The
 * normalised keys are compared, so overflowing days and minutes are rolled over first.
 */
#include "cases/CaseDateSpan.h"

#include "cases/CaseDate.h"
#include "cases/CaseRecord.h"

std::string CaseDateSpan(const CaseList& cases, std::span<const int> chosen) {
    bool any = false;
    NormalisedCaseDate oldest, newest;
    for (const int index : chosen) {
        if (index < 0 || static_cast<std::size_t>(index) >= cases.size())
            continue;
        const NormalisedCaseDate d =
            NormaliseCaseDate(FieldText(cases[static_cast<std::size_t>(index)].header.dateTime));
        if (!any || d.key < oldest.key)
            oldest = d;
        if (!any || d.key > newest.key)
            newest = d;
        any = true;
    }
    if (!any)
        return {};
    // The first ten characters are the day, so tests at 08:00 and 17:30 of one day give a single
    // date.
    const std::string first = oldest.text.substr(0, 10), last = newest.text.substr(0, 10);
    return first == last ? last : first + " \u2013 " + last;
}
