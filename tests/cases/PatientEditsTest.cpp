// The rules for patient data typed over a stored case: what counts as an edit, which field is
// named when it cannot be read, and what a Save writes.
#include "cases/PatientEdits.h"

#include <gtest/gtest.h>

namespace {

CaseHeader Stored() {
    CaseHeader h;
    h.sex = 1;
    h.standard = 2;
    h.nation = 3;
    h.age = 40;
    h.height = 170;
    h.weight = 70;
    return h;
}

// The panels as they show the stored case.
PatientEntries Shown() {
    return {1, 1, 3, "40", "170", "70"};
}

struct EditCase {
    const char* name;
    PatientEntries entries;
    bool edited;
};

class UnsavedEdits : public testing::TestWithParam<EditCase> {};

TEST_P(UnsavedEdits, AreThoseThatDifferFromTheFile) {
    EXPECT_EQ(HasUnsavedEdits(Stored(), GetParam().entries), GetParam().edited);
}

PatientEntries With(void (*change)(PatientEntries&)) {
    PatientEntries e = Shown();
    change(e);
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    PatientEdits, UnsavedEdits,
    testing::Values(
        EditCase{"AsStored", Shown(), false},
        EditCase{"BlanksAroundANumber", With([](PatientEntries& e) { e.age = " 40 "; }), false},
        // A stored value the list has no entry for shows no entry: that is not an edit.
        EditCase{"ListWithoutEntry", With([](PatientEntries& e) { e.standardEntry = -1; }), false},
        EditCase{"OtherSex", With([](PatientEntries& e) { e.sexEntry = 0; }), true},
        EditCase{"OtherStandard", With([](PatientEntries& e) { e.standardEntry = 0; }), true},
        EditCase{"OtherHeight", With([](PatientEntries& e) { e.height = "171"; }), true},
        EditCase{"EmptyWeight", With([](PatientEntries& e) { e.weight = ""; }), true},
        EditCase{"NotANumber", With([](PatientEntries& e) { e.age = "4O"; }), true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    PatientEntries entries;
    std::optional<PatientField> problem;
    bool isNumber;
};

class ReadNumbers : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadNumbers, NameTheFirstFieldThatCannotBeRead) {
    const ReadNumbersResult r = ReadPatientNumbers(GetParam().entries);
    ASSERT_EQ(r.problem.has_value(), GetParam().problem.has_value());
    EXPECT_NE(r.numbers.has_value(), r.problem.has_value());
    if (r.problem) {
        EXPECT_EQ(r.problem->field, *GetParam().problem);
        EXPECT_EQ(r.problem->isNumber, GetParam().isNumber);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PatientEdits, ReadNumbers,
    testing::Values(
        ReadCase{"AllInRange", Shown(), std::nullopt, false},
        ReadCase{"RangeEnds", {1, 1, 3, "0", "240", "20"}, std::nullopt, false},
        ReadCase{"AgeOver120", {1, 1, 3, "121", "170", "70"}, PatientField::Age, true},
        ReadCase{"NegativeAge", {1, 1, 3, "-1", "170", "70"}, PatientField::Age, true},
        ReadCase{"HeightBelow80", {1, 1, 3, "40", "79", "70"}, PatientField::Height, true},
        ReadCase{"WeightText", {1, 1, 3, "40", "170", "seventy"}, PatientField::Weight, false},
        ReadCase{"Fraction", {1, 1, 3, "40", "170.5", "70"}, PatientField::Height, false},
        ReadCase{"HugeNumber", {1, 1, 3, "99999999999", "170", "70"}, PatientField::Age, false},
        // Both wrong: the age is named first, as the fields are read top to bottom.
        ReadCase{"FirstOfTwo", {1, 1, 3, "x", "10", "70"}, PatientField::Age, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatientEdits, SaveWritesTheChosenEntriesAndKeepsAStoredValueWithoutAnEntry) {
    CaseHeader stored = Stored();
    stored.standard = 9; // no entry in the list
    const CaseHeader h = EditedHeader(stored, {0, -1, 5, "", "", ""}, {41, 180, 80});
    EXPECT_EQ(h.sex, 0);
    EXPECT_EQ(h.standard, 9);
    EXPECT_EQ(h.nation, 5);
    EXPECT_EQ(h.age, 41);
    EXPECT_EQ(h.height, 180);
    EXPECT_EQ(h.weight, 80);
    EXPECT_EQ(EditedHeader(stored, {1, 0, 3, "", "", ""}, {40, 170, 70}).standard, 1);
}

} // namespace
