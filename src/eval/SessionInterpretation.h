// The reading of one set's reported values after the ERS/ATS interpretation standard of 2022, as
// the standard report prints it, and the GLI Global values of a set's reported FEV1, FVC and
// FEV1/FVC, which `kx30ctl session --gli` prints and the standard report shows alike.
#pragma once

#include "eval/GliGlobal.h"
#include "eval/SessionGrade.h"

#include <array>
#include <optional>

enum class SessionPattern {
    Normal,
    Obstruction,   // FEV1/FVC below its LLN
    Prism,         // FEV1/FVC at or above its LLN, FEV1 below its LLN
    PossibleMixed, // FEV1/FVC and FVC below their LLN
};

// By the FEV1 z-score: mild −2.5 < z < −1.645, moderate −4 < z ≤ −2.5, severe z ≤ −4; none at or
// above the LLN.
enum class SessionSeverity { None, Mild, Moderate, Severe };

struct SessionInterpretation {
    SessionPattern pattern = SessionPattern::Normal;
    SessionSeverity severity = SessionSeverity::None;
    bool operator==(const SessionInterpretation&) const = default;
};

SessionSeverity SessionSeverityOf(double zFev1);
// A normal pattern has no severity. A value exactly at its LLN (z = −1.645) is not below it.
SessionInterpretation InterpretSession(double zFev1, double zFvc, double zFev1Fvc);

// One measure of a set against GLI Global: none where there is no value (no reported value, or
// the equations do not apply to the patient of the set's best test).
struct SetGliValue {
    std::optional<double> measured, predicted, lln, z, percent;
};
struct SetGli {
    bool applies = false; // the equations apply to the patient
    std::array<SetGliValue, kGliMeasureCount> values{};
    std::optional<SessionInterpretation> interpretation; // all three z-scores known
};
// The reported values of `set` (FEV1 and FVC as reported, the ratio of the two) against the GLI
// Global reference of the set's patient (its best test's header, aged from the birth date when
// the identity has one).
SetGli SetGliValues(const SetGrade& set, const PatientIdentity& identity = {});
