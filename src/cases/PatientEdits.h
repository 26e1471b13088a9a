// The main window's rules for the patient data typed over a stored case: what the panels hold,
// whether that differs from the case file, whether the number fields can be read, and the
// header a Save writes. Plain data in and out, so the rules are tested without a window.
#pragma once

#include "cases/CaseRecord.h"

#include <optional>
#include <string>

// What the patient panel shows: the list entries chosen (-1 for none) and the number texts as
// typed.
struct PatientEntries {
    int sexEntry = -1;
    int standardEntry = -1; // entry 0 is standard 1
    int nationEntry = -1;
    std::string age, height, weight;
};

// The typed numbers once they were read.
struct PatientNumbers {
    int age = 0, height = 0, weight = 0;
};

// The number fields in the order they are read and named.
enum class PatientField { Age, Height, Weight };

struct FieldRange {
    int low, high;
};
FieldRange RangeOf(PatientField field);

// Why a number field cannot be read: it is not a number, or it is out of its range.
struct FieldProblem {
    PatientField field;
    bool isNumber; // true: a number out of range
    FieldRange range;
};

struct ReadNumbersResult {
    std::optional<PatientNumbers> numbers;
    std::optional<FieldProblem> problem; // the first field that cannot be read
};

// Age 0 to 120, height 80 to 240 cm, weight 20 to 250 kg, each a whole number (blanks around it
// are ignored).
ReadNumbersResult ReadPatientNumbers(const PatientEntries& entries);

// True when what the panels show differs from the stored header. A list with no entry chosen
// (a stored value the list has no entry for) counts as unchanged; a number field that is not a
// number counts as changed.
bool HasUnsavedEdits(const CaseHeader& stored, const PatientEntries& entries);

// The header Save writes: the stored one with the chosen entries and the read numbers. A list
// with no entry chosen keeps the stored value, so a Save of another field does not change it.
CaseHeader EditedHeader(const CaseHeader& stored, const PatientEntries& entries,
                        const PatientNumbers& numbers);
