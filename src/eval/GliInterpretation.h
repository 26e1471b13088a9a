// The interpretation of a spirometry from its GLI z-scores, after the ERS/ATS interpretation
// standard of 2022: the pattern from the lower limits of normal of FEV1/FVC and FVC, the severity
// from the FEV1 z-score.
#pragma once

#include <string>

class LanguageTable;

// The z-score of the lower limit of normal, exactly as the GLI calculator uses it.
inline constexpr double kGliLowerLimitZ = -1.645;

enum class GliPattern {
    Normal,
    Obstruction,         // FEV1/FVC below its lower limit, FVC not
    PossibleRestriction, // FVC below its lower limit with a normal ratio (spirometry alone cannot
                         // confirm a restriction: that needs the total lung capacity)
    Mixed,               // both below
};

// Graded only for a pattern other than Normal, and only when the FEV1 is below its lower limit.
enum class GliSeverity { None, Mild, Moderate, Severe };

struct GliInterpretation {
    GliPattern pattern = GliPattern::Normal;
    GliSeverity severity = GliSeverity::None;
    bool operator==(const GliInterpretation&) const = default;
};

// Below the lower limit of normal means z < −1.645; a value exactly at the limit is normal.
bool BelowLowerLimit(double z);

// The grade of an FEV1 z-score: mild for −2.5 ≤ z < −1.645, moderate for −4 ≤ z < −2.5, severe
// below −4, none at or above −1.645. The published grades (−1.65 to −2.5 mild, −2.51 to −4.0
// moderate, below −4.1 severe) are read on z-scores rounded to two decimals; a boundary value
// belongs to the milder grade, as it does there.
GliSeverity GliSeverityOf(double zFev1);

GliInterpretation InterpretGli(double zFev1, double zFvc, double zFev1Fvc);

// ---- Texts (section CASE) -------------------------------------------------------------------

inline constexpr const char* kGliTextSection = "CASE";
inline constexpr int kTextGliNote = 1300; // where GLI values are shown: reference and whole years
// The same where the age comes from the user's birth date (GliUsesBirthDate).
inline constexpr int kTextGliNoteBirthDate = 2411;
inline constexpr int kTextGliLowerLimit = 2030; // "LLN", before a lower limit of normal
inline constexpr int kTextGliNormal = 1301;
// Each pattern has four texts in the order of GliSeverity: none, mild, moderate, severe.
inline constexpr int kTextGliObstruction = 1302;
inline constexpr int kTextGliRestriction = 1306;
inline constexpr int kTextGliMixed = 1310;

int GliInterpretationTextId(GliInterpretation interpretation);
std::string GliInterpretationText(const LanguageTable& texts, GliInterpretation interpretation);
