// The GLI Global values against an independent implementation of the published method
// (tests/eval/gli_reference.py, reading the same CSV files): a table of patients pasted from its
// output, and a grid of random patients computed by it while the test runs.
#include "eval/GliGlobal.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One patient with nine reference numbers, stored as three blocks of three in the order FEV1, FVC,
// FEV1/FVC. Measure m therefore has its predicted value at m, its lower limit at 3 + m and its z
// at 6 + m. A sex of 1 prints as male and 0 as female.
struct Row {
    int sex;
    double age;
    int height;
    double fev1, fvc;
    // predicted FEV1, FVC, FEV1/FVC; LLN of the three; z of the three
    std::array<double, 9> expected;
};

// Regenerate with: python3 tests/eval/gli_reference.py table
// clang-format off
constexpr Row kRows[] = {
    {1, 3.0, 90, 0.75, 0.85, {0.637703459756775, 0.6682322373798738, 0.9740815496791708, 0.48914797096451085, 0.516309707802995, 0.8600555503803367, 1.3041043610678207, 1.9364241422231867, -1.362074197951576}},
    {0, 4.0, 95, 0.85, 0.98, {0.7259506005772721, 0.7540318738041507, 0.9651700890506474, 0.5532028036193664, 0.5799771620982275, 0.8536619118660569, 1.2355984457367255, 2.0798079382509327, -1.486960639137377}},
    {1, 4.1, 98, 0.7, 0.95, {0.8024131044269882, 0.8542817424337946, 0.9509559834712591, 0.620423248478581, 0.664035698088933, 0.8352826334585562, -0.9375395109101747, 0.8182358308017317, -2.681259275648232}},
    {0, 5.6, 100, 0.95, 1.1, {0.8262445367903353, 0.8715722818161803, 0.9474245772228875, 0.6407003041147941, 0.6790425376195963, 0.8357254036084745, 1.14337913115704, 1.9048706716652406, -1.3073368353199704}},
    {1, 6.87, 130, 1.4, 1.55, {1.6345308692197806, 1.8625282945106694, 0.8816549743574129, 1.2785381477325404, 1.4603118530258314, 0.7699802811246137, -1.094124980691532, -1.275872073285804, 0.3756695479476322}},
    {0, 8.3, 120, 1.4, 1.6, {1.2947991616691699, 1.4219075371669498, 0.9128235975553606, 1.0157863690954174, 1.1166165461887338, 0.8033799781695682, 0.6412224076444183, 0.9426767599110498, -0.6537361890650977}},
    {1, 10.125, 150, 2.3, 2.6, {2.321982925105794, 2.741021769882363, 0.8556399993028897, 1.8261358854688436, 2.1572131771843854, 0.7467200014907338, -0.07477402701822697, -0.39505275253795186, 0.5176600423554334}},
    {0, 11.9, 160, 2.4, 2.9, {2.729941439435674, 3.1180689709492913, 0.8826922838720855, 2.1384990535712647, 2.4409786764224655, 0.77565170064482, -0.9282824398486159, -0.5254406333593798, -0.9310836058350583}},
    {1, 13.33, 140, 1.8, 2.7, {2.0884984871509817, 2.3501623968033902, 0.8894551228245787, 1.6449042985596547, 1.8507789648472714, 0.7752837533746125, -1.0800572870807523, 1.1384700631888272, -2.8258572240855035}},
    {0, 15.5, 175, 3.2, 3.8, {3.6017395819264366, 4.1015565423587175, 0.8837602574079251, 2.8057314115903886, 3.1933344517983344, 0.7755489361544987, -0.8411737710967766, -0.5416576313975526, -0.7081186832817646}},
    {1, 17.9, 195, 4.4, 5.3, {5.338245422447767, 6.306372184271767, 0.8454640156644305, 4.200639719905863, 4.959559231014738, 0.7358471011586966, -1.3633054403150375, -1.2266968967924614, -0.25506182091261687}},
    {0, 21.01, 145, 2.1, 2.6, {2.368962967813852, 2.600002539509713, 0.9070137160304106, 1.8340103154433807, 2.0157496705407243, 0.7945511748302175, -0.8382949528600033, -7.062483376654646e-06, -1.4813907931203998}},
    {1, 25.55, 205, 3.2, 6.0, {6.157175010661677, 7.561514045787515, 0.8206403920614834, 4.8141591340757985, 5.914318277075198, 0.7166207565697681, -3.4846454165608396, -1.5587554936277628, -3.6722463720523693}},
    {0, 30.0, 180, 3.0, 3.5, {3.8588064635284725, 4.627787780266133, 0.842105613329781, 2.965601730627269, 3.574094289703348, 0.7353805432436534, -1.5834160399891797, -1.7623794833357793, 0.2738970740570089}},
    {1, 38.01, 160, 3.0, 3.6, {3.1123219237998305, 3.710465574380114, 0.8352515370601157, 2.39207737470693, 2.8635897319522847, 0.7288813253285743, -0.26284132325409904, -0.2130465132423466, -0.032901164478841435}},
    {0, 44.2, 150, 1.5, 2.6, {2.2883589059675673, 2.7212168094972045, 0.8336520522118392, 1.7154622611651367, 2.057465940335861, 0.7210437428865013, -2.235593400122667, -0.2970671318426741, -3.1446687933889477}},
    {1, 52.74, 185, 2.5, 3.4, {4.002169151971622, 5.0986734431428795, 0.783249955782834, 3.0046415582738564, 3.866978232346669, 0.6712207576719633, -2.4331067512624824, -2.2771944848009595, -0.7508880017338659}},
    {0, 59.87, 172, 2.5, 3.1, {2.7271326723418814, 3.4621842071904667, 0.7909386797870609, 1.9589485439969008, 2.5176148913600405, 0.6712308646174592, -0.49823699549862904, -0.6246074172965363, 0.24510350972243847}},
    {1, 63.3, 155, 2.3, 3.0, {2.3371507414655652, 2.9239680516337607, 0.798611031985037, 1.72569389475561, 2.1914531103040638, 0.6706951323899925, -0.10306055356893261, 0.16907299828937633, -0.44975914088692176}},
    {0, 71.49, 140, 1.2, 1.7, {1.4791480398508585, 1.8389289344860256, 0.8085135340524651, 1.0273019966722583, 1.2970973779150266, 0.6749904018413931, -1.0314914304440164, -0.41644958715110914, -1.3013466132914937}},
    {1, 77.77, 190, 1.6, 3.8, {3.352173252470716, 4.617995087415546, 0.7468174612390944, 2.423521474506081, 3.410589074560943, 0.6079712224535906, -2.9881894605124772, -1.1108384188379363, -3.1649960860810866}},
    {0, 85.6, 165, 1.7, 2.2, {1.9150002672394058, 2.556846731331827, 0.7714180228581656, 1.2780930311185217, 1.7403665170063598, 0.6316943868944004, -0.5708242456942392, -0.7112070028697796, 0.017341126179806154}},
    {1, 90.0, 150, 1.5, 2.0, {1.6872298318402092, 2.2542542877333402, 0.7740458017523938, 1.2002173146244368, 1.6465413883642457, 0.6134048590855347, -0.6472327038165644, -0.6841743524071437, -0.2786390529743434}},
    {1, 90.0, 200, 2.6, 3.5, {3.4265444849128555, 4.940415076193719, 0.7268688393064142, 2.43748536359021, 3.6085538099745706, 0.5760187277535845, -1.3836593352611768, -1.780665831571299, 0.20437809971646467}},
    {0, 95.0, 155, 1.3, 1.9, {1.524740194345315, 2.045535224420361, 0.7728484704144085, 0.9918425795813649, 1.361071432646079, 0.625289166430222, -0.7118815825528975, -0.3443682858806006, -1.0352002347383678}},
};
// clang-format on

// Relative for predicted values and limits; z-scores near 0 are compared on the scale of 1.
void ExpectClose(double expected, double actual, const char* what, int measure) {
    // The tolerance scales with the expected value: 4.0 litres allows a difference of 4e-13. The
    // floor of 1e-300 only keeps an expected value of zero from dividing by zero. A result that is
    // not a number fails too, because its comparison with the limit is false.
    const double scale = std::max(1e-300, std::fabs(expected));
    EXPECT_LE(std::fabs(actual - expected) / scale, 1e-13)
        << what << " " << kGliMeasureNames[measure] << ": expected " << expected << ", got "
        << actual;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Row. Without it a failing row would be shown as raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << (r.sex ? "male " : "female ") << r.age << " years " << r.height << " cm";
}

class GliTable : public testing::TestWithParam<Row> {};

// Runs once per table row. The z-scores are computed from the same reference object that supplies
// the predicted values and limits, so one lookup by sex, age and height feeds all nine
// comparisons.
TEST_P(GliTable, PredictedLowerLimitAndZ) {
    const Row& r = GetParam();
    const std::optional<GliReference> ref = GliGlobalReference(r.sex, r.age, r.height);
    ASSERT_TRUE(ref);
    // The order has to match the measure index used for the names, the reference arrays and the
    // expected blocks. The ratio is a fraction, not a percentage: the first row gives 0.75 / 0.85
    // = 0.882 against a predicted 0.974.
    const double measured[] = {r.fev1, r.fvc, r.fev1 / r.fvc};
    for (int m = 0; m < kGliMeasureCount; ++m) {
        ExpectClose(r.expected[m], ref->predicted[m], "predicted", m);
        ExpectClose(r.expected[3 + m], ref->lln[m], "LLN", m);
        const std::optional<double> z = GliZScore(ref->lms[m], measured[m]);
        ASSERT_TRUE(z);
        // The tolerance is relative above 1 and absolute below it. A z of -3.48 may be off by
        // 3.5e-13, while the FVC z of -7.06e-06 in the row for 21.01 years may be off by 1e-13. A
        // purely relative limit there would ask for about 7e-19, finer than doubles near 1 can
        // resolve.
        EXPECT_NEAR(r.expected[6 + m], *z, 1e-13 * std::max(1.0, std::fabs(r.expected[6 + m])))
            << "z " << kGliMeasureNames[m];
    }
}

// Builds the suffix of each test's name. GoogleTest accepts only letters, digits and underscores
// there and needs the names to be unique, which is why the height is included: two rows are men of
// 90 and differ only by 150 and 200 cm.
std::string RowName(const testing::TestParamInfo<Row>& info) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%gy_%dcm", info.param.sex ? "Male" : "Female",
                  info.param.age, info.param.height);
    std::string name = buf;
    // The format drops trailing zeros but keeps a decimal point, so "Male_6.87y_130cm" becomes
    // "Male_6_87y_130cm". A negative or very large age would bring in other characters that this
    // loop does not replace.
    for (char& c : name)
        if (c == '.')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Reference, GliTable, testing::ValuesIn(kRows), RowName);

TEST(GliGlobal, NoValueOutsideItsRange) {
    // Comparisons with a quiet NaN are false, so a range check written only as "below 3 or above
    // 95" would let it through. The cases below hold the code to rejecting it for age and for
    // height.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::int32_t sex;
        double age, height;
    };
    // Each case has exactly one bad argument and keeps the others in range, so a failure points to
    // the check for that argument.
    const Case cases[] = {
        {"age below 3", 1, 2.999, 100},
        {"age above 95", 0, 95.001, 160},
        {"age 0", 1, 0, 100},
        {"negative age", 1, -40, 170},
        {"age not a number", 1, nan, 170},
        {"infinite age", 0, inf, 170},
        {"sex 2", 2, 40, 170},
        {"sex -1", -1, 40, 170},
        {"height 0", 1, 40, 0},
        {"negative height", 0, 40, -170},
        {"height not a number", 1, 40, nan},
        {"infinite height", 1, 40, inf},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GliGlobalReference(c.sex, c.age, c.height)) << c.what;
        // The per-measure function is called directly as well, so it has to reject the same input
        // by itself and not rely on a caller having checked it.
        for (int m = 0; m < kGliMeasureCount; ++m)
            EXPECT_FALSE(GliGlobalLms(static_cast<GliMeasure>(m), c.sex, c.age, c.height))
                << c.what;
    }
    // The patient is valid here, so the empty result can only come from the measure, whose value
    // is one past the last of the three.
    EXPECT_FALSE(GliGlobalLms(static_cast<GliMeasure>(3), 1, 40, 170));
    // Both ends of the age range are inclusive: exactly 3 and exactly 95 have values, while 2.999
    // and 95.001 above have none.
    EXPECT_TRUE(GliGlobalReference(0, 3.0, 100));
    EXPECT_TRUE(GliGlobalReference(1, 95.0, 170));
}

TEST(GliGlobal, ContinuousInAgeAcrossTableRows) {
    // Just below, on and just above the row of 40 years, and the same around 95's last interval.
    for (double row : {40.0, 94.75}) {
        // The neighbouring double of 40 is only about 7e-15 years away, so a smooth curve hardly
        // moves between the calls. A difference above 1e-12 would mean a jump caused by picking
        // another table row or interval.
        const auto below = GliGlobalLms(kGliFvc, 1, std::nextafter(row, 0.0), 175);
        const auto on = GliGlobalLms(kGliFvc, 1, row, 175);
        const auto above = GliGlobalLms(kGliFvc, 1, std::nextafter(row, 100.0), 175);
        ASSERT_TRUE(below && on && above);
        EXPECT_NEAR(on->m, below->m, 1e-12);
        EXPECT_NEAR(on->m, above->m, 1e-12);
        EXPECT_NEAR(on->s, below->s, 1e-12);
    }
}

// Checks the functions against each other without outside numbers: the median must score 0, and
// the lower limit, fed back as a measurement, must return the z it was derived from. The ages
// include both ends of the range and two that fall between.
TEST(GliGlobal, LimitIsTheZOfMinus1645AndTheMedianZero) {
    for (int m = 0; m < kGliMeasureCount; ++m)
        for (double age : {3.0, 7.3, 44.6, 95.0}) {
            const auto lms = GliGlobalLms(static_cast<GliMeasure>(m), 0, age, 150);
            ASSERT_TRUE(lms);
            EXPECT_NEAR(0.0, *GliZScore(*lms, lms->m), 1e-14);
            EXPECT_NEAR(kGliLowerLimitZ, *GliZScore(*lms, GliLowerLimit(*lms)), 1e-12);
        }
}

TEST(GliGlobal, NoZScoreWithoutAMeasurement) {
    const auto lms = GliGlobalLms(kGliFev1, 1, 40, 175);
    ASSERT_TRUE(lms);
    // Zero and negative values stand for no usable measurement and must give an empty result, not
    // an extreme z. Infinity and NaN are refused in the same way.
    for (double v : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(GliZScore(*lms, v)) << v;
}

// Follows a stored case through to its values and interpretation, then removes one input at a time
// to see how much of the result disappears.
TEST(GliGlobal, ACaseUsesItsWholeYearsAndMeasuredRatio) {
    CaseHeader h = DefaultCaseHeader();
    h.sex = 1;
    h.age = 40;
    h.height = 175;
    CaseResults r;
    r.fev1 = 2.0;
    r.fvc = 4.0;
    r.fev1Pct = 12; // stored and ignored: the ratio comes from FEV1 and FVC
    // The empty identity carries no birth date, so the age comes from the header's whole years.
    // The reference for exactly 40.0 years and 175 cm must then be the same.
    const std::optional<GliCaseValues> v = GliForCase(h, r, {});
    ASSERT_TRUE(v);
    const auto ref = GliGlobalReference(1, 40.0, 175.0);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->predicted, v->reference.predicted);
    // Exact equality is fair because 2.0 / 4.0 is exactly 0.5 in binary and both sides run the
    // same calculation. Had the stored 12 been used, the z would differ.
    EXPECT_EQ(*GliZScore(ref->lms[kGliFev1Fvc], 0.5), *v->z[kGliFev1Fvc]);
    ASSERT_TRUE(v->interpretation);
    // A ratio of 0.5 is under even the lowest ratio limit in the table above, 0.576, so the
    // pattern is clear without a borderline decision.
    EXPECT_EQ(GliPattern::Obstruction, v->interpretation->pattern);

    r.fvc = 0; // no FVC: no ratio, so no interpretation either
    const auto noFvc = GliForCase(h, r, {});
    ASSERT_TRUE(noFvc);
    // A missing FVC costs only the measures that need it. The FEV1 score stays, and the result as
    // a whole is still present.
    EXPECT_TRUE(noFvc->z[kGliFev1]);
    EXPECT_FALSE(noFvc->z[kGliFvc]);
    EXPECT_FALSE(noFvc->z[kGliFev1Fvc]);
    EXPECT_FALSE(noFvc->interpretation);

    // With the age or sex out of range there is no reference at all, so the whole result is empty
    // and not just single scores. The age goes back to 40 before the sex is changed, so that each
    // check has one cause.
    h.age = 2;
    EXPECT_FALSE(GliForCase(h, r, {}));
    h.age = 40;
    h.sex = 2;
    EXPECT_FALSE(GliForCase(h, r, {}));
}

// The birth date wins over the whole years the device stored; a test dated before the birth
// (a wrong clock) falls back to them, and a decimal age below 3 has no values rather than the
// whole years'.
TEST(GliGlobal, TheBirthDateGivesTheDecimalAge) {
    CaseHeader h = DefaultCaseHeader();
    h.sex = 0;
    // The stored 52 differs from every age that the birth dates below give, so the result shows
    // which source was used.
    h.age = 52;
    h.height = 165;
    SetFieldText(h.dateTime, "2026-05-03 10:15");
    CaseResults r;
    r.fev1 = 2.5;
    r.fvc = 3.2;
    // Hides the outer Row inside this test. An empty age means that no values are expected, while
    // the note is checked for every row.
    struct Row {
        const char* name;
        std::optional<PatientBirthDate> birth;
        std::optional<double> age; // none: no GLI values
        int note;
    };
    // Ages are days from birth to test divided by 365.25: 14610 days give exactly 40, 15022 give
    // about 41.13, and 853 give about 2.34, which is below 3. The time of day must not count,
    // since 10:15 would add about 0.001 years and break the exact 40. The birth one day after the
    // test falls back to 52.
    const Row rows[] = {
        {"no birth date", std::nullopt, 52.0, kTextGliNote},
        {"40 years of 365.25 days", PatientBirthDate{1986, 5, 3}, 40.0, kTextGliNoteBirthDate},
        {"a fraction", PatientBirthDate{1985, 3, 17}, 15022 / 365.25, kTextGliNoteBirthDate},
        {"born after the test", PatientBirthDate{2026, 5, 4}, 52.0, kTextGliNote},
        {"under 3 by the birth date", PatientBirthDate{2024, 1, 1}, std::nullopt,
         kTextGliNoteBirthDate},
    };
    for (const Row& row : rows) {
        PatientIdentity identity;
        identity.birthDate = row.birth;
        const std::optional<GliCaseValues> v = GliForCase(h, r, identity);
        // Checked before the early continue, because a patient who is too young by the birth date
        // still gets the birth-date note although there are no values.
        EXPECT_EQ(row.note, GliNoteTextId(h, identity)) << row.name;
        if (!row.age) {
            EXPECT_FALSE(v) << row.name;
            continue;
        }
        EXPECT_DOUBLE_EQ(*row.age, GliAgeOf(h, identity)) << row.name;
        ASSERT_TRUE(v) << row.name;
        EXPECT_EQ(GliGlobalReference(0, *row.age, 165.0)->predicted, v->reference.predicted)
            << row.name;
    }
}

// 1,000 random patients of both sexes, ages 3 to 95 and heights 50 to 230 cm, computed by the
// reference script; the worst relative difference over all nine values is printed.
TEST(GliGlobal, RandomGridAgreesWithTheReferenceScript) {
    // The paths come from macros and are put in single quotes so that the shell accepts spaces in
    // them. The 1000 is the number of patients requested and has to agree with the count checked
    // at the end.
    const std::string cmd = std::string("'") + KX30_PYTHON3 + "' '" + KX30_SOURCE_DIR +
                            "/tests/eval/gli_reference.py' grid 1000 20261218";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buf[4096];
    // Reads until the script closes its output, and does so before pclose, so the script is not
    // cut off while still writing. The buffer has no terminating zero, hence the append with an
    // explicit length.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        text.append(buf, n);
    // A script that fails or cannot be started gives a nonzero status, and the test stops here
    // instead of parsing partial output.
    ASSERT_EQ(0, ::pclose(pipe)) << cmd;

    std::istringstream lines(text);
    std::string line;
    int patients = 0;
    double worst = 0;
    // Each line holds sex, age, height, FEV1 and FVC, followed by nine expected values in the same
    // layout as the table. The sex is read as a double and converted for the call.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        double sex, age, height, fev1, fvc;
        std::array<double, 9> expected{};
        in >> sex >> age >> height >> fev1 >> fvc;
        for (double& e : expected)
            in >> e;
        // A short or malformed line leaves the stream in a failed state, so one check after all
        // fourteen reads is enough.
        ASSERT_TRUE(in) << line;
        const auto ref = GliGlobalReference(static_cast<std::int32_t>(sex), age, height);
        ASSERT_TRUE(ref) << line;
        const double measured[] = {fev1, fvc, fev1 / fvc};
        for (int m = 0; m < kGliMeasureCount; ++m) {
            const double actual[] = {ref->predicted[m], ref->lln[m],
                                     *GliZScore(ref->lms[m], measured[m])};
            for (int k = 0; k < 3; ++k) {
                // Here k picks the block and m the measure: the lower limit of the ratio is k = 1,
                // m = 2, index 5.
                const double e = expected[3 * k + m];
                // The difference is relative for z-scores as well, unlike in the table test. An
                // expected value of exactly zero uses the absolute difference, as there is nothing
                // to divide by.
                const double rel =
                    e != 0 ? std::fabs(actual[k] - e) / std::fabs(e) : std::fabs(actual[k]);
                worst = std::max(worst, rel);
            }
        }
        ++patients;
    }
    // Without this count, empty output would skip the loop, leave the worst difference at zero and
    // pass.
    EXPECT_EQ(1000, patients);
    std::printf("worst relative difference over %d patients: %.3g\n", patients, worst);
    RecordProperty("worst_relative_difference", std::to_string(worst));
    EXPECT_LE(worst, 1e-13);
}

} // namespace
