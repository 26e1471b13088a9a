// What makes a received test the same as a stored one: date-time, step volume, results block and
// samples, byte for byte; never the patient fields, the number or the file name.
#include "cases/StoredTests.h"

#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct StoredTest {
    CaseHeader header;
    CaseResults results;
    std::vector<CurveSample> samples;
};

StoredTest Stored() {
    StoredTest t;
    SetFieldText(t.header.dateTime, "2026-3-04 09:07");
    t.header.age = 45;
    t.header.stepVolume = 156;
    t.results.fvc = 4.12;
    t.results.fev1 = 3.35;
    t.results.sampleCount = 3;
    t.samples = {{100, 0}, {230, 1}, {390, 2}};
    return t;
}

void Write(const fs::path& folder, const std::string& name, const StoredTest& t) {
    ASSERT_TRUE(WriteCaseHeader(folder, name, t.header));
    ASSERT_TRUE(AppendCaseResults(folder, name, t.results));
    for (const CurveSample& s : t.samples)
        ASSERT_TRUE(AppendCurveSample(folder, name, s));
}

struct Change {
    const char* name;
    std::function<void(StoredTest&)> change;
    bool same;
};

class StoredTestsTest : public testing::TestWithParam<Change> {};

TEST_P(StoredTestsTest, ReceivedTestAgainstTheStoredOne) {
    TempFolder folder;
    StoredTest stored = Stored();
    SetFieldText(stored.header.fileName, "7.dt");
    stored.header.number = 7;
    Write(folder.path(), "7.dt", stored);
    StoredTests index;
    index.Load(folder.path());
    ASSERT_EQ(index.size(), 1u);

    StoredTest received = Stored();
    GetParam().change(received);
    Write(folder.path(), ".receiving", received);
    const auto found = index.FindSame(folder.path(), ".receiving", received.header);
    if (GetParam().same)
        EXPECT_EQ(found, std::optional<std::string>("7.dt"));
    else
        EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StoredTestsTest,
    testing::Values(
        Change{"Unchanged", [](StoredTest&) {}, true},
        // The stored case's patient data was corrected, and its number differs by design.
        Change{"OtherPatientFieldsAndNumber",
               [](StoredTest& t) {
                   t.header.age = 46;
                   t.header.weight = 80;
                   t.header.sex = 1 - t.header.sex;
                   t.header.number = 12;
                   SetFieldText(t.header.fileName, "12.dt");
               },
               true},
        // The same minute written without the leading zero the device may leave out.
        Change{"SameDateTimeOtherSpelling",
               [](StoredTest& t) { SetFieldText(t.header.dateTime, "2026-03-04 09:07"); }, true},
        Change{"OtherMinute",
               [](StoredTest& t) { SetFieldText(t.header.dateTime, "2026-03-04 09:08"); }, false},
        Change{"OtherStepVolume", [](StoredTest& t) { t.header.stepVolume = 157; }, false},
        Change{"OtherResult", [](StoredTest& t) { t.results.fvc = 4.13; }, false},
        Change{"OtherSampleTime", [](StoredTest& t) { t.samples[1].time = 231; }, false},
        Change{"OneSampleMore",
               [](StoredTest& t) {
                   t.samples.push_back({500, 3});
               },
               false},
        Change{"OneSampleLess", [](StoredTest& t) { t.samples.pop_back(); }, false}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// Stored files that cannot hold the same test are passed over, and nothing blocks on them.
TEST(StoredTests, SkipsWhatIsNotARegularFileAndComparesNothingWithItself) {
    TempFolder folder;
    const StoredTest t = Stored();
    Write(folder.path(), "3.dt", t);
    StoredTests index;
    index.Load(folder.path());
    EXPECT_FALSE(index.FindSame(folder.path(), "3.dt", t.header)); // the file itself
    EXPECT_FALSE(index.FindSame(folder.path(), "../3.dt", t.header));

    // A stored name that became a FIFO after the scan.
    fs::remove(folder / "3.dt");
    ASSERT_EQ(::mkfifo((folder / "3.dt").c_str(), 0600), 0);
    Write(folder.path(), ".receiving", t);
    EXPECT_FALSE(index.FindSame(folder.path(), ".receiving", t.header));

    // A test added during the download is found as well.
    index.Add("4.dt", t.header);
    Write(folder.path(), "4.dt", t);
    EXPECT_EQ(index.FindSame(folder.path(), ".receiving", t.header),
              std::optional<std::string>("4.dt"));
}

} // namespace
