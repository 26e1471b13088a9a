// The interpretation from z-scores: one row per pattern and per severity boundary, with the text
// it shows.
#include "eval/GliInterpretation.h"

#include "base/LanguageTable.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Feeds triples of z-scores to InterpretGli and checks the pattern, the severity and the English
// text, then checks that the wording also exists in Chinese. In the rows a low ratio alone means
// obstruction, a low FVC alone possible restriction, and both together mixed. The severity follows
// the FEV1 z-score in steps at -1.645, -2.5 and -4.0, and a normal pattern has none.
struct Case {
    const char* name;
    double zFev1, zFvc, zRatio;
    GliPattern pattern;
    GliSeverity severity;
    const char* text; // the built-in English text
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The next double below the limit. Paired with rows exactly at the limit, it shows that the
// comparison is strict: -1.645 is still normal. These three are computed at run time and must stay
// above kCases, which copies them during initialisation in order of definition.
const double kJustBelowLln = std::nextafter(-1.645, -10.0);
const double kJustBelowMild = std::nextafter(-2.5, -10.0);
const double kJustBelowModerate = std::nextafter(-4.0, -10.0);

using P = GliPattern;
using S = GliSeverity;

// MixedSevere has an FEV1 of -5.0 and an FVC of -3.5; the FVC would only be moderate, so the row
// shows which of the two sets the grade.
const Case kCases[] = {
    {"Normal", 0.2, -0.3, 0.1, P::Normal, S::None, "Normal spirometry"},
    {"RatioExactlyAtItsLimitIsNormal", -1.0, -0.5, -1.645, P::Normal, S::None, "Normal spirometry"},
    {"FvcExactlyAtItsLimitIsNormal", -1.0, -1.645, 0.0, P::Normal, S::None, "Normal spirometry"},
    {"LowFev1AloneIsNotGraded", -3.0, -1.0, -1.0, P::Normal, S::None, "Normal spirometry"},
    {"ObstructionWithFev1AtItsLimit", -1.645, -0.5, -2.0, P::Obstruction, S::None, "Obstruction"},
    {"ObstructionMildJustBelowTheLimit", kJustBelowLln, -0.5, -2.0, P::Obstruction, S::Mild,
     "Obstruction, mild"},
    {"ObstructionMildAtMinus2_5", -2.5, -0.5, -2.0, P::Obstruction, S::Mild, "Obstruction, mild"},
    {"ObstructionModerateJustBelowMinus2_5", kJustBelowMild, -0.5, -2.0, P::Obstruction,
     S::Moderate, "Obstruction, moderate"},
    {"ObstructionModerateAtMinus4", -4.0, -1.0, -3.0, P::Obstruction, S::Moderate,
     "Obstruction, moderate"},
    {"ObstructionSevereJustBelowMinus4", kJustBelowModerate, -1.0, -3.0, P::Obstruction, S::Severe,
     "Obstruction, severe"},
    {"RestrictionUngraded", -1.2, -1.8, 0.5, P::PossibleRestriction, S::None,
     "Possible restriction"},
    {"RestrictionMild", -2.0, -2.2, 0.5, P::PossibleRestriction, S::Mild,
     "Possible restriction, mild"},
    {"RestrictionModerate", -3.0, -3.1, 0.5, P::PossibleRestriction, S::Moderate,
     "Possible restriction, moderate"},
    {"RestrictionSevere", -4.5, -4.2, 0.5, P::PossibleRestriction, S::Severe,
     "Possible restriction, severe"},
    {"MixedUngraded", -1.5, -1.7, -1.7, P::Mixed, S::None,
     "Mixed obstruction and possible restriction"},
    {"MixedMild", -2.4, -1.7, -1.9, P::Mixed, S::Mild,
     "Mixed obstruction and possible restriction, mild"},
    {"MixedModerate", -3.0, -2.0, -2.0, P::Mixed, S::Moderate,
     "Mixed obstruction and possible restriction, moderate"},
    {"MixedSevere", -5.0, -3.5, -2.8, P::Mixed, S::Severe,
     "Mixed obstruction and possible restriction, severe"},
};

class GliInterpretationTable : public testing::TestWithParam<Case> {};

TEST_P(GliInterpretationTable, PatternSeverityAndText) {
    const Case& c = GetParam();
    const GliInterpretation in = InterpretGli(c.zFev1, c.zFvc, c.zRatio);
    EXPECT_EQ(c.pattern, in.pattern);
    EXPECT_EQ(c.severity, in.severity);
    // A table built without a language folder gives the built-in English.
    EXPECT_EQ(c.text, GliInterpretationText(LanguageTable(), in));
}

// The names become part of the test names, so they must be unique and free of points and signs,
// hence "Minus2_5".
INSTANTIATE_TEST_SUITE_P(Boundaries, GliInterpretationTable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GliInterpretation, EveryTextExistsInEnglishAndChinese) {
    LanguageTable zh(std::filesystem::path(KX30_SOURCE_DIR) / "lang");
    zh.SetLanguage("Chinese");
    EXPECT_EQ("中度阻塞性通气功能障碍",
              GliInterpretationText(zh, {GliPattern::Obstruction, GliSeverity::Moderate}));
    for (P p : {P::Normal, P::Obstruction, P::PossibleRestriction, P::Mixed})
        for (S s : {S::None, S::Mild, S::Moderate, S::Severe}) {
            // A normal result has no grade, which leaves 1 + 3 * 4 = 13 texts to check.
            if (p == P::Normal && s != S::None)
                continue;
            const int id = GliInterpretationTextId({p, s});
            EXPECT_FALSE(LanguageTable::BuiltInText(id).empty()) << id;
            const std::string chinese = zh.text(kGliTextSection, id);
            // A lookup that fell back to English would return an equal text, so a difference shows
            // that there is a translation.
            EXPECT_NE(std::string(LanguageTable::BuiltInText(id)), chinese) << id;
        }
    // The note belongs to no pattern, so the loop does not reach it.
    EXPECT_NE(std::string(LanguageTable::BuiltInText(kTextGliNote)),
              zh.text(kGliTextSection, kTextGliNote));
}

} // namespace
