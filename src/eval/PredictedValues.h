// Predicted normal values of the spirometric parameters for a patient (sex, ethnic group,
// equation set, age, height, weight). Every predicted value on screen and on paper comes from
// ComputePredictedSet, so all of them agree.
#pragma once

#include "cases/CaseRecord.h"

#include <array>
#include <cstdint>
#include <string_view>

// The equation set, stored in the case header as a 32-bit integer. Any other value is valid too:
// it selects the adult male ERS set for everybody.
enum class PredictedStandard : std::int32_t {
    Ers = 1,
    Knudson = 2,
    Usa = 3,
    Device4 = 4, // the device's own set: set by the device, offered last in the Standard list
};

// The names of the Standard list, position p = standard value p + 1. Fixed, not language texts;
// the list's fourth entry, standard 4, is the language text of the device's own set.
inline constexpr std::array<std::string_view, 3> kStandardListNames{"ERS", "Knudson", "USA"};
// Section CASE: the Standard list's entry of standard 4, the device's own set ("Device").
inline constexpr int kTextStandardDevice = 1700;

// The ethnic group of the case header; its display names are language texts CASE/1163..1172.
enum class Nation : std::int32_t {
    Caucasian = 0,
    Oriental = 1,
    Chinese = 2,
    Japanese = 3,
    Polynesian = 4,
    NorthIndian = 5,
    SouthIndian = 6,
    Pakistan = 7,
    AfricanDescent = 8,
    NotDefined = 9,
};

// The correction factor of a nation value; 1.00 for values outside 0..9.
double NationFactor(std::int32_t nation);

// Slot order shared with CaseResults, so measured and predicted values are indexed alike.
enum Slot : int { kFvc, kFev1, kPef, kFev1Pct, kFef25, kFef50, kFef75, kFef2575, kSlotCount };
inline constexpr std::array<std::string_view, kSlotCount> kSlotNames{
    "FVC", "FEV1", "PEF", "FEV1%", "FEF25", "FEF50", "FEF75", "FEF2575"};

// FVC, FEV1 in l; PEF and the FEFs in l/s; FEV1% in %.
struct PredictedSet {
    std::array<double, kSlotCount> value{};

    double& operator[](int slot) { return value[static_cast<std::size_t>(slot)]; }
    double operator[](int slot) const { return value[static_cast<std::size_t>(slot)]; }
    bool operator==(const PredictedSet&) const = default;
};

// The measured results in the same slot order.
std::array<double, kSlotCount> ResultSlots(const CaseResults& results);

// Writes the eight predicted values for the patient of `header` into `set`. Callers zero the set
// first: for standards 1..4 with a sex other than 0 or 1 no equation applies and the slots keep
// what was there (still multiplied by the nation factor). Pure: no allocation, no I/O.
void ComputePredictedSet(PredictedSet& set, CaseHeader header);

// A zeroed set filled by ComputePredictedSet.
inline PredictedSet PredictedFor(const CaseHeader& header) {
    PredictedSet set;
    ComputePredictedSet(set, header);
    return set;
}
