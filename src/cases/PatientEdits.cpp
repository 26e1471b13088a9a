/*
 * Turns the texts and list choices of the patient fields into header values. ReadPatientNumbers
 * parses and range-checks the three numbers, and EditedHeader puts them with the list choices into
 * a copy of the stored header without checking again, so the numbers should come from a successful
 * read. HasUnsavedEdits compares the raw entries with the stored header and needs no valid input.
 */
#include "cases/PatientEdits.h"

#include <charconv>

namespace {

// A whole number with blanks around it, as a line edit holds it; nothing else.
std::optional<int> ParseField(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t\n\r\f\v");
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
    if (*begin == '+')
        ++begin;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // The error code catches text without digits and numbers too large for an int; ptr != end
    // catches leftovers, as in "4 2", where parsing stops after the 4.
    if (ec != std::errc() || ptr != end || begin == end)
        return std::nullopt;
    return value;
}

// A negative entry means nothing is selected, which is no change, whatever the header holds.
bool ListChanged(int entry, int storedEntry) {
    return entry >= 0 && entry != storedEntry;
}

// Compares values, not texts: " 042" against a stored 42 is unchanged. Empty or unreadable text
// counts as a change.
bool FieldChanged(const std::string& text, int stored) {
    const std::optional<int> value = ParseField(text);
    return !value || *value != stored;
}

} // namespace

FieldRange RangeOf(PatientField field) {
    switch (field) {
    case PatientField::Age:
        return {0, 120};
    case PatientField::Height:
        return {80, 240};
    case PatientField::Weight:
        return {20, 250};
    }
    return {0, 0};
}

ReadNumbersResult ReadPatientNumbers(const PatientEntries& entries) {
    struct Field {
        PatientField field;
        const std::string& text;
        int PatientNumbers::*value;
    };
    const Field fields[] = {{PatientField::Age, entries.age, &PatientNumbers::age},
                            {PatientField::Height, entries.height, &PatientNumbers::height},
                            {PatientField::Weight, entries.weight, &PatientNumbers::weight}};
    PatientNumbers numbers;
    for (const Field& f : fields) {
        const FieldRange range = RangeOf(f.field);
        const std::optional<int> value = ParseField(f.text);
        // Both limits are allowed, and the first bad field in table order ends the reading. The
        // flag tells the two problems apart: age "130" is reported with true (a number, out of
        // range), age "abc" with false (no number).
        if (!value || *value < range.low || *value > range.high)
            return {std::nullopt, FieldProblem{f.field, value.has_value(), range}};
        numbers.*f.value = *value;
    }
    return {numbers, std::nullopt};
}

bool HasUnsavedEdits(const CaseHeader& stored, const PatientEntries& entries) {
    // The standard is stored counting from 1 while list entries count from 0, so a stored 3
    // matches entry 2; EditedHeader adds the 1 back.
    if (ListChanged(entries.sexEntry, stored.sex) ||
        ListChanged(entries.standardEntry, stored.standard - 1) ||
        ListChanged(entries.nationEntry, stored.nation))
        return true;
    return FieldChanged(entries.age, stored.age) || FieldChanged(entries.height, stored.height) ||
           FieldChanged(entries.weight, stored.weight);
}

CaseHeader EditedHeader(const CaseHeader& stored, const PatientEntries& entries,
                        const PatientNumbers& numbers) {
    // Starting from a copy carries over every field not edited here; a list without a selection
    // also keeps its stored value.
    CaseHeader h = stored;
    if (entries.sexEntry >= 0)
        h.sex = entries.sexEntry;
    if (entries.standardEntry >= 0)
        h.standard = entries.standardEntry + 1;
    if (entries.nationEntry >= 0)
        h.nation = entries.nationEntry;
    h.age = numbers.age;
    h.height = numbers.height;
    h.weight = numbers.weight;
    return h;
}
