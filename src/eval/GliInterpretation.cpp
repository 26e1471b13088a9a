/*
 * Classifies three z-scores into a pattern and a severity, then maps the pair to a language text.
 * The ratio and FVC scores alone choose the pattern; the FEV1 score only grades it.
 */
#include "eval/GliInterpretation.h"

#include "base/LanguageTable.h"

namespace {
constexpr double kModerateBelow = -2.5;
constexpr double kSevereBelow = -4.0;
} // namespace

bool BelowLowerLimit(double z) {
    return z < kGliLowerLimitZ;
}

GliSeverity GliSeverityOf(double zFev1) {
    // The lowest threshold comes first, since a z of −5 would pass all three tests. At exactly
    // −2.5 the first two fail and the grade is Mild.
    if (zFev1 < kSevereBelow)
        return GliSeverity::Severe;
    if (zFev1 < kModerateBelow)
        return GliSeverity::Moderate;
    if (BelowLowerLimit(zFev1))
        return GliSeverity::Mild;
    return GliSeverity::None;
}

GliInterpretation InterpretGli(double zFev1, double zFvc, double zFev1Fvc) {
    const bool lowRatio = BelowLowerLimit(zFev1Fvc);
    const bool lowFvc = BelowLowerLimit(zFvc);
    // A low FEV1 with normal ratio and FVC also ends here, as Normal without a severity.
    if (!lowRatio && !lowFvc)
        return {};
    const GliPattern pattern = lowRatio && lowFvc ? GliPattern::Mixed
                               : lowRatio         ? GliPattern::Obstruction
                                                  : GliPattern::PossibleRestriction;
    return {pattern, GliSeverityOf(zFev1)};
}

int GliInterpretationTextId(GliInterpretation in) {
    int first = kTextGliNormal;
    switch (in.pattern) {
    case GliPattern::Normal:
        return kTextGliNormal;
    case GliPattern::Obstruction:
        first = kTextGliObstruction;
        break;
    case GliPattern::PossibleRestriction:
        first = kTextGliRestriction;
        break;
    case GliPattern::Mixed:
        first = kTextGliMixed;
        break;
    }
    // The severity's enumerator value is the offset, so moderate obstruction is 1302 + 2 = 1304;
    // reordering GliSeverity would select wrong texts.
    return first + static_cast<int>(in.severity);
}

std::string GliInterpretationText(const LanguageTable& texts, GliInterpretation in) {
    return texts.text(kGliTextSection, GliInterpretationTextId(in));
}
