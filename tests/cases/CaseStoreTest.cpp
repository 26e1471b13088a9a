/*
 * Checks the case store against real files: helpers encode cases into a temporary folder, a scan
 * lists them, and the tests compare that list and the bytes on disk with what is expected. Dates
 * are normalised under a fixed time zone where the result depends on it, and checked against
 * literal texts or the system's mktime. List order is checked against a plain exchange sort kept
 * here as the reference, because the way it leaves equal dates is part of the expected result. The
 * later tests rewrite, create and delete files and folders, then look at what was left untouched.
 * Scans with several threads, or with curves, are compared with a simpler scan of the same folder.
 */
#include "cases/CaseStore.h"

#include "TempFolder.h"
#include "cases/CaseDate.h"
#include "cases/CaseOrder.h"
#include "cases/CaseRecordFile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so comparing the result with a non-empty
// text also fails when the file has gone.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The name stored in the header follows the number, while WriteCase takes the name on disk
// separately, so a test can make the two differ.
CaseHeader Header(int number, std::string_view date) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    SetFieldText(h.dateTime, date);
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    return h;
}

// A complete case file: header, results and `samples` curve records.
void WriteCase(const TempFolder& dir, const std::string& name, const CaseHeader& h,
               int samples = 0) {
    CaseResults r{};
    // Ties the results to the header: case 2 gets 2.25, which a double holds exactly, so a test
    // can compare it with EXPECT_EQ and see that the results came from the right file.
    r.fvc = h.number + 0.25;
    r.sampleCount = samples;
    const auto hb = EncodeCaseHeader(h);
    const auto rb = EncodeCaseResults(r);
    std::string bytes(hb.begin(), hb.end());
    bytes.append(rb.begin(), rb.end());
    for (int k = 0; k < samples; ++k) {
        // Both values change with k, so a sample that is lost, doubled or out of place shows when
        // curves are compared.
        const auto sb = EncodeCurveSample({10 * k, k});
        bytes.append(sb.begin(), sb.end());
    }
    dir.write(name, bytes);
}

// Takes the names the scan found on disk, not the fileName field inside the headers.
std::vector<std::string> Names(const CaseList& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e.fileName);
    return out;
}

// The exchange sort exactly as the case list has always been ordered.
template <class T, class Less> void LiteralExchangeSort(std::vector<T>& v, Less earlier) {
    // The sort is not stable, and that is why it serves as the reference. For keys 1, 1, 2 the
    // first pass swaps entries 0 and 2, giving the index order 2, 1, 0, where a stable sort would
    // give 2, 0, 1. Writing the bound as i + 1 keeps an empty vector from wrapping below zero.
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j)
            if (earlier(v[i], v[j]))
                std::swap(v[i], v[j]);
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // no longer be valid after the environment changes.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        // The C library keeps its own copy of the zone rules; tzset makes it read TZ again, which
        // functions such as localtime_r need not do themselves.
        tzset();
    }
    // Unsets TZ if it was not set before, as an empty TZ is not the same as none, and then reloads
    // the rules so that later tests do not run in this zone.
    ~ScopedTimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, as opposed to set to an empty text.
    std::optional<std::string> old_;
};

} // namespace

// ---- date normalisation ----------------------------------------------------------------------

struct DateCase {
    const char* text;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase; failures then show the date text instead of raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class NormaliseDate : public testing::TestWithParam<DateCase> {};

TEST_P(NormaliseDate, GivesCanonicalText) {
    // UTC has no clock changes, so the normaliser and the purely arithmetic roll-over below must
    // give the same text for each row.
    ScopedTimeZone utc("UTC0");
    const DateCase& c = GetParam();
    EXPECT_EQ(NormaliseDateText(c.text), c.expected) << '"' << c.text << '"';
    // The fallback for times the system calendar cannot hold rolls over the same way.
    const CaseDateTime rolled = RollOverCaseDate(ParseCaseDateFields(c.text));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", rolled.year, rolled.month,
                  rolled.day, rolled.hour, rolled.minute);
    EXPECT_EQ(std::string(buf), c.expected) << '"' << c.text << '"';
}

// A field out of range falls back by itself: in 2011-13-40 25:61 the month and day become 1, the
// hour and minute 0. Day 31 and minute 60 are accepted in any month or hour and carry over, so
// 2011-02-31 runs three days past the 28th to 2011-03-03, and 23:60 on New Year's Eve reaches the
// next year. Years outside 1970 to 2038 become 2000. An empty text gives 08:00, but an unreadable
// one gives 00:00.
INSTANTIATE_TEST_SUITE_P(
    CaseStore, NormaliseDate,
    testing::Values(DateCase{"2010-11-05 09:07", "2010-11-05 09:07"},
                    DateCase{"", "2000-01-01 08:00"},
                    DateCase{"2011-13-40 25:61", "2011-01-01 00:00"},
                    DateCase{"2011-04-31 10:00", "2011-05-01 10:00"},
                    DateCase{"2011-02-31 10:00", "2011-03-03 10:00"},
                    DateCase{"2012-02-29 10:00", "2012-02-29 10:00"},
                    DateCase{"2011-05-06 07:60", "2011-05-06 08:00"},
                    DateCase{"2011-12-31 23:60", "2012-01-01 00:00"},
                    DateCase{"2038-12-31 23:60", "2039-01-01 00:00"},
                    DateCase{"1969-06-01 10:00", "2000-06-01 10:00"},
                    DateCase{"2039-06-01 10:00", "2000-06-01 10:00"},
                    DateCase{"1970-01-01 00:00", "1970-01-01 00:00"},
                    DateCase{"2000-00-00 00:00", "2000-01-01 00:00"}, // the default header
                    DateCase{"2011-03-00 -1:-5", "2011-03-01 00:00"},
                    DateCase{"2011", "2011-01-01 00:00"}, DateCase{"garbage", "2000-01-01 00:00"},
                    DateCase{"2011/3/5  9:30", "2011-03-01 00:00"}));

TEST(CaseStore, DateKeepsDaylightSavingTime) {
    // Central European time, without relying on the zone database.
    ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
    // The zone is one hour ahead of UTC in winter and two in summer; a normaliser that assumed
    // winter time throughout would move this by an hour.
    EXPECT_EQ(NormaliseDateText("2011-07-01 10:00"), "2011-07-01 10:00"); // summer
    EXPECT_EQ(NormaliseDateText("2011-01-10 10:00"), "2011-01-10 10:00"); // winter
    EXPECT_EQ(NormaliseDateText("2011-10-30 02:30"), "2011-10-30 02:30"); // the repeated hour
    // An hour the clocks skip becomes a real time, and stays so.
    const std::string skipped = NormaliseDateText("2011-03-27 02:30");
    // On 27 March 2011 the clocks jump from 02:00 to 03:00, so 02:30 does not exist. C libraries
    // may resolve it in either direction, so both are accepted; what counts is that normalising
    // the result again changes nothing.
    EXPECT_TRUE(skipped == "2011-03-27 01:30" || skipped == "2011-03-27 03:30") << skipped;
    EXPECT_EQ(NormaliseDateText(skipped), skipped);
}

TEST(CaseStore, ScanNormalisesAsMktimeDoes) {
    // The scan's normaliser skips mktime for local times that exist; it must agree with it.
    auto viaMktime = [](std::string_view text) {
        const CaseDateTime f = ParseCaseDateFields(text);
        std::tm tm{};
        // struct tm counts years from 1900 and months from 0, so 2011-03 is stored as 111 and 2.
        tm.tm_year = f.year - 1900;
        tm.tm_mon = f.month - 1;
        tm.tm_mday = f.day;
        tm.tm_hour = f.hour;
        tm.tm_min = f.minute;
        // A negative value leaves it to mktime to find out whether daylight saving applies; 0 or 1
        // would shift times in the other half of the year by an hour.
        tm.tm_isdst = -1;
        // The error value -1 is also the second before 1970 began in UTC. These times have zero
        // seconds and the zones whole-minute offsets, so a real result cannot be mistaken for it.
        EXPECT_NE(std::mktime(&tm), static_cast<std::time_t>(-1));
        char buf[32];
        // Formats the fields as mktime left them, with overflowing days and minutes already
        // carried.
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
        return std::string(buf);
    };
    std::mt19937 rng(3);
    for (const char* zone :
         {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
          "AEST-10AEDT,M10.1.0,M4.1.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
        // The zone is set before the normaliser is made, and each zone gets a new one.
        ScopedTimeZone tz(zone);
        CaseDateNormaliser normalise;
        // Skipped and repeated hours of each zone.
        for (const char* text :
             {"2011-03-27 02:30", "2011-10-30 02:30", "2011-03-13 02:30", "2011-11-06 01:30",
              "2011-10-02 02:15", "2011-04-03 02:45", "2011-03-27 01:60", "2011-10-01 23:60"})
            EXPECT_EQ(normalise(text).text, viaMktime(text)) << zone << ' ' << text;
        for (int k = 0; k < 4000; ++k) {
            // Half of them in the months of the clock changes, early in the morning.
            const bool nearChange = k % 2 == 0;
            char text[24];
            // Near a change the month is 3, 4, 10 or 11 and the hour 0 to 3. The minute can be 60,
            // so carrying into a skipped hour is covered too. The order in which the arguments
            // draw from rng is up to the compiler, so the fixed seed repeats the same dates only
            // with the same build.
            std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", 1970 + int(rng() % 69),
                          nearChange ? int(3 + 7 * (rng() % 2) + rng() % 2) : 1 + int(rng() % 12),
                          1 + int(rng() % 31), nearChange ? int(rng() % 4) : int(rng() % 24),
                          int(rng() % 61));
            // An ASSERT here ends the test at the first difference instead of reporting thousands
            // that share one cause.
            ASSERT_EQ(normalise(text).text, viaMktime(text)) << zone << ' ' << text;
        }
    }
}

TEST(CaseStore, DateKeysOrderLikeTheirTexts) {
    ScopedTimeZone utc("UTC0");
    // The list is ascending, and 2038-01-19 03:15 lies just past the last moment that signed
    // 32-bit seconds can hold, so a key that wrapped there would break the order.
    const char* texts[] = {"1970-01-01 00:00", "2000-01-01 08:00", "2011-02-28 23:59",
                           "2011-03-01 00:00", "2038-01-19 03:15", "2038-12-31 23:60"};
    for (std::size_t i = 0; i + 1 < std::size(texts); ++i)
        EXPECT_LT(NormaliseCaseDate(texts[i]).key, NormaliseCaseDate(texts[i + 1]).key) << texts[i];
    // Keys come from the normalised time, so different texts for one moment must tie in the list.
    EXPECT_EQ(NormaliseCaseDate("2011-04-31 10:00").key, NormaliseCaseDate("2011-05-01 10:00").key);
    EXPECT_EQ(NormaliseCaseDate("").key, NormaliseCaseDate("2000-01-01 08:00").key);
}

// ---- order ------------------------------------------------------------------------------------

TEST(CaseStore, OrderMatchesTheExchangeSortOnRandomTables) {
    std::mt19937 rng(20101105);
    for (int round = 0; round < 3000; ++round) {
        // Sizes run from 0 to 39, so empty and single-entry tables come up as well.
        const std::size_t n = rng() % 40;
        const int distinct = 1 + static_cast<int>(rng() % 6); // few keys: many ties
        std::vector<std::int64_t> keys(n);
        for (auto& k : keys)
            k = static_cast<std::int64_t>(rng() % distinct) - 2;

        std::vector<std::size_t> expected(n);
        for (std::size_t i = 0; i < n; ++i)
            expected[i] = i;
        // Sorts indices by their keys, so expected[i] is the original position of the entry that
        // belongs at place i, which is the form NewestFirstOrder returns.
        LiteralExchangeSort(expected,
                            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        ASSERT_EQ(NewestFirstOrder(keys), expected) << "round " << round;
    }
    // Long tables, where the cyclic bookkeeping wraps many times.
    for (std::size_t n : {500u, 2000u}) {
        std::vector<std::int64_t> keys(n);
        // Seven keys over 500 or 2000 entries make long runs of ties, whose order the exchange
        // sort scrambles in a way that must be matched exactly.
        for (auto& k : keys)
            k = rng() % 7;
        std::vector<std::size_t> expected(n);
        for (std::size_t i = 0; i < n; ++i)
            expected[i] = i;
        LiteralExchangeSort(expected,
                            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        EXPECT_EQ(NewestFirstOrder(keys), expected) << n;
    }
    // Keys of case dates (minutes over decades, both 16-bit digits in use, ties in one minute),
    // negative ones, and a span too wide to be sorted by digits.
    for (const std::int64_t spread : {std::int64_t{36'000'000}, std::int64_t{1} << 40}) {
        std::vector<std::int64_t> keys(1500);
        // With 36,000,000 the step is 90,000, so keys run from -12,000,000 to 23,910,000 at most,
        // a range that needs more than 16 bits. With 2 to the power 40 the range no longer fits 32
        // bits. Either way 1500 entries share 400 values, so ties are certain.
        for (auto& k : keys)
            k = static_cast<std::int64_t>(rng() % 400) * (spread / 400) - spread / 3;
        std::vector<std::size_t> expected(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            expected[i] = i;
        LiteralExchangeSort(expected,
                            [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        EXPECT_EQ(NewestFirstOrder(keys), expected) << spread;
    }
}

TEST(CaseStore, ScanListsNewestFirst) {
    TempFolder dir;
    WriteCase(dir, "1.dt", Header(1, "2011-03-01 10:00"));
    WriteCase(dir, "2.dt", Header(2, "2011-03-05 09:30"));
    WriteCase(dir, "10.dt", Header(10, "2011-02-28 23:59"));
    // This file and the four entries after it must not be listed: another extension, a hidden
    // name, an upper-case extension, a folder and a FIFO with a matching name.
    dir.write("notes.txt", "not a case");
    dir.write(".5.dt", "hidden");
    dir.write("3.DT", "wrong case of the extension");
    fs::create_directory(dir / "4.dt");
    ASSERT_EQ(mkfifo((dir / "6.dt").c_str(), 0600), 0); // reading it would block

    CaseList list(3); // a scan empties the list first
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    // Newest first by date, not by number or name: 2.dt is from 5 March, 1.dt from 1 March and
    // 10.dt from February.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"2.dt", "1.dt", "10.dt"}));
    EXPECT_EQ(list[0].header.number, 2);
    EXPECT_EQ(list[0].results.fvc, 2.25);
    EXPECT_EQ(FieldText(list[0].header.dateTime), "2011-03-05 09:30");

    // The file keeps its own text; only the list holds the normalised one.
    WriteCase(dir, "11.dt", Header(11, "2011-04-31 10:00"));
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    ASSERT_EQ(list[0].fileName, "11.dt");
    EXPECT_EQ(FieldText(list[0].header.dateTime), "2011-05-01 10:00");
    EXPECT_EQ(FieldText(ReadCaseFile(dir / "11.dt")->header.dateTime), "2011-04-31 10:00");

    // The list must hold something here, so that the failed scan is seen to empty it rather than
    // leave old entries behind.
    list.resize(2);
    EXPECT_FALSE(ScanCaseFolder(dir / "missing", list));
    EXPECT_TRUE(list.empty());
}

TEST(CaseStore, ScanOrdersTiedDatesLikeTheExchangeSort) {
    // Texts that normalise to few distinct times, so most cases tie.
    const char* dates[] = {"2011-04-31 10:00", "2011-05-01 10:00", "",
                           "2000-01-01 08:00", "2011-05-01 09:60", "2012-02-29 12:00",
                           "1969-01-01 08:00", "2011-05-01 10:00"};
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        TempFolder dir;
        const int n = 2 + static_cast<int>(rng() % 30);
        std::vector<std::pair<std::string, std::string>> table; // file name, normalised date
        for (int k = 1; k <= n; ++k) {
            const char* date = dates[rng() % std::size(dates)];
            WriteCase(dir, std::to_string(k) + ".dt", Header(k, date));
            table.emplace_back(std::to_string(k) + ".dt", NormaliseDateText(date));
        }
        // Enumeration order is by name; "YYYY-MM-DD HH:MM" texts compare as their times.
        std::sort(table.begin(), table.end());
        // The outcome for ties depends on the starting order, so the sort must begin from names
        // compared as strings, where 10.dt comes before 2.dt.
        LiteralExchangeSort(table, [](auto& a, auto& b) { return a.second < b.second; });

        CaseList list;
        ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
        ASSERT_EQ(list.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(list[i].fileName, table[i].first) << "round " << round << " at " << i;
            EXPECT_EQ(FieldText(list[i].header.dateTime), table[i].second);
        }
    }
}

// ---- damaged and hostile files ----------------------------------------------------------------

TEST(CaseStore, UnreadableFileKeepsItsNameAndOnlyItIsDeleted) {
    TempFolder dir;
    WriteCase(dir, "1.dt", Header(1, "2011-03-01 10:00"));
    fs::create_symlink(dir / "nowhere", dir / "2.dt"); // cannot be opened
    dir.write("3.dt", std::string(10, '\x01'));        // shorter than a header

    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    ASSERT_EQ(Names(list), (std::vector<std::string>{"1.dt", "2.dt", "3.dt"}));
    const CaseEntry& broken = list[1];
    // An unreadable case carries no number or name in its header, so the name found in the folder
    // is the sole handle for deleting it.
    EXPECT_EQ(broken.header.number, 0);
    EXPECT_EQ(FieldText(broken.header.fileName), "");
    EXPECT_EQ(broken.results, CaseResults{});
    EXPECT_EQ(FieldText(broken.header.dateTime), "2000-01-01 08:00");
    // Four bytes of 0x01 read as the same integer in either byte order.
    EXPECT_EQ(list[2].header.plausible, 0x01010101); // what the file holds, zeros after it

    ASSERT_TRUE(DeleteCaseFile(dir.path(), broken.fileName));
    // symlink_status looks at the link itself; a plain exists follows it and would report false
    // for a dangling link that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "2.dt")));
    EXPECT_TRUE(fs::exists(dir / "1.dt"));
    EXPECT_TRUE(fs::exists(dir / "3.dt"));
    EXPECT_FALSE(DeleteCaseFile(dir.path(), broken.fileName)); // already gone
}

TEST(CaseStore, HeaderFileNameNeverLeavesTheFolder) {
    TempFolder root;
    // Two levels below the root, so that ../../victim.dt in the header, taken from this folder,
    // would name the file just written.
    const fs::path folder = root / "user" / "7";
    fs::create_directories(folder);
    root.write("victim.dt", "keep me");
    CaseHeader h = Header(3, "2011-03-01 10:00");
    SetFieldText(h.fileName, "../../victim.dt");
    {
        const auto hb = EncodeCaseHeader(h);
        const auto rb = EncodeCaseResults({});
        // The block ends the stream's life here, so the bytes are flushed and the file closed
        // before the scan reads it.
        std::ofstream f(folder / "3.dt", std::ios::binary);
        f.write(reinterpret_cast<const char*>(hb.data()), hb.size());
        f.write(reinterpret_cast<const char*>(rb.data()), rb.size());
    }

    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(folder, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fileName, "3.dt");

    CaseHeader edited = list[0].header;
    edited.age = 77;
    // The edited header still carries the outside name; the save must go by the list entry's
    // fileName, so 3.dt changes and victim.dt does not.
    ASSERT_TRUE(SaveCaseHeader(folder, list, 0, edited));
    EXPECT_EQ(ReadCaseFile(folder / "3.dt")->header.age, 77);
    EXPECT_EQ(ReadAll(root / "victim.dt"), "keep me");

    // The same path given directly as a name is refused too, not just ignored when it stands in a
    // header.
    EXPECT_FALSE(DeleteCaseFile(folder, "../../victim.dt"));
    ASSERT_TRUE(DeleteCaseFile(folder, list[0].fileName));
    EXPECT_FALSE(fs::exists(folder / "3.dt"));
    EXPECT_EQ(ReadAll(root / "victim.dt"), "keep me");
}

// ---- rewriting and deleting -------------------------------------------------------------------

TEST(CaseStore, SaveRewritesOnlyTheHeaderOfAnExistingFile) {
    TempFolder dir;
    WriteCase(dir, "4.dt", Header(4, "2011-03-01 10:00"), 5);
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    const std::string before = ReadAll(dir / "4.dt");

    CaseHeader edited = list[0].header;
    edited.weight = 81;
    SetFieldText(edited.deviceSerial, "SN-9");
    ASSERT_TRUE(SaveCaseHeader(dir.path(), list, 0, edited));
    const std::string after = ReadAll(dir / "4.dt");
    ASSERT_EQ(after.size(), before.size());
    // From the end of the header on, the results and the five samples must be the same byte for
    // byte.
    EXPECT_EQ(after.substr(kCaseHeaderSize), before.substr(kCaseHeaderSize));
    EXPECT_EQ(ReadCaseFile(dir / "4.dt")->header, edited);
    EXPECT_EQ(list[0].header, edited);

    // Removed outside the program: nothing is created and the list keeps what the file had.
    fs::remove(dir / "4.dt");
    CaseHeader again = edited;
    again.weight = 90;
    EXPECT_FALSE(SaveCaseHeader(dir.path(), list, 0, again));
    EXPECT_FALSE(fs::exists(dir / "4.dt"));
    // Still 81 from the first save, not 90: the list takes the new header only when the file was
    // written.
    EXPECT_EQ(list[0].header.weight, 81);
    EXPECT_FALSE(SaveCaseHeader(dir.path(), list, 1, again)); // no such index
    // The result can be compared with both std::errc and FileRefusal, so a missing file can be
    // told from one of the wrong kind.
    EXPECT_EQ(RewriteCaseHeader(dir.path(), list, 0, again), std::errc::no_such_file_or_directory);
    fs::create_directory(dir / "4.dt");
    EXPECT_EQ(RewriteCaseHeader(dir.path(), list, 0, again), FileRefusal::NotRegular);
}

// Despite the name, the function gives the highest number in use, not the one after it, and 0 when
// there is none. The extension does not matter, as 5.txt counts. A name must start with its
// digits, so 13.dt.dt counts as 13 and x7.dt does not; 2147483648 is one beyond int and is passed
// over.
TEST(CaseStore, NextCaseNumber) {
    struct Case {
        std::vector<const char*> files;
        int expected;
    } cases[] = {
        {{"7.dt", "12.dt", "notes.txt"}, 12},
        {{}, 0},
        {{"3.dt", ".99.dt", "5.txt"}, 5},            // hidden names do not count
        {{"0000000000000000000042.dt", "8.dt"}, 42}, // leading zeros
        {{"99999999999999999999.dt", "9.dt"}, 9},    // cannot be a case number
        {{"2147483648.dt", "2147483647.dt", "1.dt"}, INT_MAX},
        {{"13.dt.dt", "x7.dt"}, 13},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        for (const char* f : c.files)
            dir.write(f, "");
        // In all rows but the INT_MAX one, a folder wrongly counted would show up as 500.
        fs::create_directory(dir / "500.dt"); // folders never count
        EXPECT_EQ(NextCaseNumber(dir.path()), c.expected) << (c.files.empty() ? "" : c.files[0]);
    }
    TempFolder dir;
    EXPECT_EQ(NextCaseNumber(dir / "missing"), 0);
}

// Exclusive creation: fails for a file, a folder and a dangling link of that name, and never
// follows the link.
TEST(CaseStore, CreateFileExclusiveFailsForAnyExistingName) {
    TempFolder dir;
    dir.write("file.dt", "kept");
    fs::create_directory(dir / "folder.dt");
    fs::create_symlink(dir / "nowhere", dir / "link.dt");
    for (const char* name : {"file.dt", "folder.dt", "link.dt"})
        EXPECT_EQ(CreateFileExclusive(dir / name), std::errc::file_exists) << name;
    // Creating through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(ReadAll(dir / "file.dt"), "kept");
    // An error code is false when there was no error, so this line expects success.
    EXPECT_FALSE(CreateFileExclusive(dir / "new.dt"));
    EXPECT_EQ(fs::file_size(dir / "new.dt"), 0u);
}

TEST(CaseStore, EnsureFolderCreatesTheLastLevelOnly) {
    TempFolder dir;
    EXPECT_TRUE(EnsureFolder(dir / "Case"));
    EXPECT_TRUE(fs::is_directory(dir / "Case"));
    EXPECT_TRUE(EnsureFolder(dir / "Case"));
    // The parent a is missing, so the call fails, and the next line checks that it did not create
    // the parent on the way.
    EXPECT_FALSE(EnsureFolder(dir / "a" / "b"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    dir.write("file", "x");
    EXPECT_FALSE(EnsureFolder(dir / "file"));
    EXPECT_EQ(ReadAll(dir / "file"), "x");
}

TEST(CaseStore, DeleteFolderTreeRemovesEverythingBelowButNoLinkTarget) {
    TempFolder root;
    const fs::path tree = root / "12";
    fs::create_directories(tree / "old" / "deeper");
    fs::create_directories(root / "outside");
    root.write("outside/keep.dt", "keep");
    root.write("12/1.dt", "a");
    root.write("12/.hidden", "b");
    root.write("12/old/2.dt", "c");
    root.write("12/old/deeper/3.dt", "d");
    // One link leads to a folder and the next to a file, at different depths; a deletion that
    // followed either would take keep.dt with it.
    fs::create_directory_symlink(root / "outside", tree / "link");
    fs::create_symlink(root / "outside" / "keep.dt", tree / "old" / "4.dt");

    EXPECT_TRUE(DeleteFolderTree(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadAll(root / "outside" / "keep.dt"), "keep");

    // A folder that is not there counts as deleted, so repeating the call succeeds.
    EXPECT_TRUE(DeleteFolderTree(tree)); // gone already
    root.write("plain", "x");
    EXPECT_FALSE(DeleteFolderTree(root / "plain")); // not a folder: left alone
    EXPECT_TRUE(fs::exists(root / "plain"));

    // A case folder that is itself a link: the link goes, the folder it names stays.
    fs::create_directory_symlink(root / "outside", root / "13");
    EXPECT_TRUE(DeleteFolderTree(root / "13"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "13")));
    EXPECT_EQ(ReadAll(root / "outside" / "keep.dt"), "keep");
}

namespace {

// Names, headers and results in list order, for comparing two scans.
std::vector<std::string> Summary(const CaseList& list) {
    // Whole encoded headers and results are compared, so a difference in any encoded field shows,
    // not just in names or dates.
    std::vector<std::string> out;
    for (const CaseEntry& e : list) {
        const auto hb = EncodeCaseHeader(e.header);
        const auto rb = EncodeCaseResults(e.results);
        out.push_back(e.fileName + ":" + std::string(hb.begin(), hb.end()) +
                      std::string(rb.begin(), rb.end()));
    }
    return out;
}

} // namespace

// The pool of threads lists what one thread lists, in the same order: many tests in one minute
// (ties broken by name), dates to be rolled over, unreadable and short files among them.
TEST(CaseStore, ParallelScanListsAsOneThreadDoes) {
    TempFolder dir;
    std::mt19937 rng(7);
    for (int n = 1; n <= 700; ++n) {
        char date[20];
        // Days run to 33 and minutes are 0 or 60, so some dates are out of range, some roll over
        // and many fall together.
        std::snprintf(date, sizeof date, "%d-%02d-%02d %02d:%02d", 2020 + int(rng() % 3),
                      1 + int(rng() % 12), 1 + int(rng() % 33), int(rng() % 24),
                      int(rng() % 2) * 60);
        WriteCase(dir, std::to_string(n) + ".dt", Header(n, date));
    }
    dir.write("short.dt", "abc");
    fs::create_symlink(dir / "nowhere", dir / "broken.dt");
    CaseList one;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), one, 1));
    // The 700 cases plus short.dt and broken.dt, which are listed although they hold no complete
    // case.
    ASSERT_EQ(one.size(), 702u);
    // Covers a thread count of 0 and one far above the default, which must change neither the list
    // nor its order.
    for (unsigned threads : {0u, 2u, kScanThreads, 64u}) {
        CaseList many;
        ASSERT_TRUE(ScanCaseFolder(dir.path(), many, threads));
        EXPECT_EQ(Summary(many), Summary(one)) << threads << " threads";
    }
}

// The scan that reads the curves too lists what the plain scan lists and hands every file over
// once, with the samples ReadCurveSamples reads: curves shorter and longer than its first read, a
// count beyond what the file holds or the device sends, a sample cut short, unreadable entries.
TEST(CaseStore, ScanWithCurvesListsAsTheScanDoesAndReadsEachCurveAsReadCurveSamples) {
    TempFolder dir;
    // lengths[n - 1] belongs to n.dt, so 6.dt holds 5000 samples. The values 1499, 1500 and 1501
    // step across a boundary one sample at a time.
    const int lengths[] = {0, 1, 1499, 1500, 1501, 5000, 17};
    for (int n = 1; n <= 7; ++n)
        WriteCase(dir, std::to_string(n) + ".dt", Header(n, "2021-05-0" + std::to_string(n)),
                  lengths[n - 1]);
    // Writes a file whose results claim count samples while it holds present whole ones and extra
    // stray bytes, so the claim and the content can disagree.
    const auto overstated = [&](const std::string& name, int count, int present, int extra) {
        CaseResults r{};
        r.sampleCount = count;
        const auto hb = EncodeCaseHeader(Header(9, "2021-06-01 08:00"));
        const auto rb = EncodeCaseResults(r);
        std::string bytes(hb.begin(), hb.end());
        bytes.append(rb.begin(), rb.end());
        for (int k = 0; k < present; ++k) {
            const auto sb = EncodeCurveSample({k, 3 * k});
            bytes.append(sb.begin(), sb.end());
        }
        bytes.append(std::size_t(extra), '\x7f'); // part of one more sample
        dir.write(name, bytes);
    };
    overstated("more.dt", 400, 300, 5);
    overstated("huge.dt", 2'000'000, 70'000, 0); // the device sends at most 65,535
    dir.write("short.dt", "abc");
    fs::create_symlink(dir / "nowhere", dir / "broken.dt");

    CaseList plain, list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), plain));
    std::size_t files = 0;
    std::vector<std::vector<CurveSample>> curves;
    std::vector<int> visits;
    std::vector<std::size_t> listed;
    std::mutex lock;
    // begin gives the number of files and sizes the vectors, visit hands over one file under its
    // index, and end gives the list order as file indices. So list[i] belongs to
    // curves[listed[i]], not to curves[i].
    const CurveScan scan{
        .begin =
            [&](std::size_t count) {
                files = count;
                curves.resize(count);
                visits.resize(count);
            },
        .visit =
            [&](std::size_t file, const CaseEntry&, std::span<const CurveSample> samples) {
                // Visits may come from several threads at once, so the lock covers both the curve
                // and its counter.
                const std::lock_guard guard(lock);
                curves[file].assign(samples.begin(), samples.end());
                ++visits[file];
            },
        .end =
            [&](std::span<const std::size_t> order) { listed.assign(order.begin(), order.end()); }};
    ASSERT_TRUE(ScanCaseFolderWithCurves(dir.path(), list, scan));
    EXPECT_EQ(Summary(list), Summary(plain));
    // Seven regular cases, two with overstated counts, one short file and one dangling link.
    ASSERT_EQ(files, 11u);
    EXPECT_EQ(visits, std::vector<int>(11, 1));
    ASSERT_EQ(listed.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::vector<CurveSample> expected =
            ReadCurveSamples(dir.path(), list[i].fileName, list[i].results);
        const std::vector<CurveSample>& got = curves[listed[i]];
        EXPECT_TRUE(got == expected) << list[i].fileName;
    }
    const auto at = [&](const std::string& name) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].fileName == name)
                return curves[listed[i]].size();
        // A name that is not listed gives the largest size_t, which matches none of the expected
        // lengths, not even 0.
        return std::size_t(-1);
    };
    EXPECT_EQ(at("6.dt"), 5000u);
    // The claim was 400, but the file holds 300 whole samples, and the five bytes after them do
    // not make another.
    EXPECT_EQ(at("more.dt"), 300u);
    EXPECT_EQ(at("huge.dt"), kMaxCurveSamples);
    EXPECT_EQ(at("short.dt"), 0u);
    EXPECT_EQ(at("broken.dt"), 0u);
}

// A listed case that is a link or a FIFO is never written through (and a FIFO without a reader
// does not block the save); the reason names what it is.
TEST(CaseStore, SaveRefusesALinkAndAnythingNotRegular) {
    TempFolder dir;
    WriteCase(dir, "4.dt", Header(4, "2011-03-01 10:00"), 2);
    CaseList list;
    ASSERT_TRUE(ScanCaseFolder(dir.path(), list));
    const std::string secret = "private, not a case";
    dir.write("secret", secret);
    // The case was a regular file when it was scanned and is replaced afterwards, so the save has
    // to check the file again and cannot rely on the list.
    fs::remove(dir / "4.dt");
    fs::create_symlink(dir / "secret", dir / "4.dt");
    CaseHeader edited = list[0].header;
    edited.weight = 99;
    EXPECT_EQ(RewriteCaseHeader(dir.path(), list, 0, edited), FileRefusal::IsLink);
    EXPECT_EQ(FileRefusalText(RewriteCaseHeader(dir.path(), list, 0, edited)), kTextIsLink);
    EXPECT_EQ(ReadAll(dir / "secret"), secret);
    fs::remove(dir / "4.dt");
    ASSERT_EQ(::mkfifo((dir / "4.dt").c_str(), 0600), 0);
    EXPECT_EQ(RewriteCaseHeader(dir.path(), list, 0, edited), FileRefusal::NotRegular);
    EXPECT_EQ(FileRefusalText(RewriteCaseHeader(dir.path(), list, 0, edited)), kTextNotRegular);
    // A refused save leaves the listed header as the scan read it.
    EXPECT_NE(list[0].header.weight, 99);
}
