// What a technologist marks on one test: baseline or after bronchodilator, a comment (one of the
// usual ones, free text, or both) and the reasons it is not acceptable that the curve cannot
// show. The user database keeps the marks (keyed by user, case file name and date-time, as the
// kept diagnoses are); the grades read them through TestMarkSource, so that eval/ needs nothing
// of users/.
#pragma once

#include "cases/CaseStore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class TestPhase : std::int8_t { Baseline = 0, PostBronchodilator = 1 };

// Not-acceptable reasons, as bits of TestMark::notAcceptable (the stored number).
enum NotAcceptableReason : std::uint32_t {
    kCoughFirstSecond = 1u << 0,
    kGlotticClosure = 1u << 1,
    kLeak = 1u << 2,
    kObstructedMouthpiece = 1u << 3,
    kSubmaximalEffort = 1u << 4,
};
inline constexpr std::uint32_t kAllNotAcceptableReasons = (1u << 5) - 1;

// The usual comments a technologist picks from; 0 is none (the stored number).
enum class UsualComment : std::int8_t {
    None = 0,
    GoodEffort,
    Coughing,
    PoorEffort,
    UnableToFollowInstructions,
    Fatigue,
    PainOrDiscomfort,
    Count
};

// The longest comment kept, in bytes of UTF-8 (the command line and the window hold to it).
inline constexpr std::size_t kMaxTestCommentBytes = 500;

struct TestMark {
    TestPhase phase = TestPhase::Baseline;
    std::uint32_t notAcceptable = 0; // NotAcceptableReason bits
    UsualComment usual = UsualComment::None;
    std::string comment; // free text, UTF-8

    bool operator==(const TestMark&) const = default;
};

// Language-table ids (section CASE) of the reasons and the usual comments, for the windows that
// show or pick them, and of the tooltip line of a marked test.
inline constexpr const char* kTestMarkTextSection = "CASE";
inline constexpr int kTextReasonCoughFirstSecond = 2053;
inline constexpr int kTextReasonGlotticClosure = 2054;
inline constexpr int kTextReasonLeak = 2055;
inline constexpr int kTextReasonObstructedMouthpiece = 2056;
inline constexpr int kTextReasonSubmaximalEffort = 2057;
inline constexpr int kTextUsualGoodEffort = 2058;
inline constexpr int kTextUsualCoughing = 2059;
inline constexpr int kTextUsualPoorEffort = 2060;
inline constexpr int kTextUsualUnableToFollow = 2061;
inline constexpr int kTextUsualFatigue = 2062;
inline constexpr int kTextUsualPain = 2063;
inline constexpr int kTextMarkedNotAcceptable = 2064; // "Marked not acceptable: %s"
// The text id of a reason bit / a usual comment; 0 for none.
int ReasonTextId(NotAcceptableReason reason);
int UsualCommentTextId(UsualComment comment);

// The names the command line and the database use.
std::string_view PhaseName(TestPhase phase);             // "baseline", "post-bronchodilator"
std::string_view ReasonName(NotAcceptableReason reason); // "cough", "glottic-closure", ...
std::string_view UsualCommentName(UsualComment comment); // "good-effort", ...; "" for None
// The reasons of a mark, comma-separated in bit order ("none" when there are none).
std::string ReasonNames(std::uint32_t reasons);
// "cough,leak" or "none" to bits; nullopt when a name is unknown.
std::optional<std::uint32_t> ParseReasonNames(std::string_view names);
std::optional<UsualComment> ParseUsualComment(std::string_view name);
// A stored number to its value; nullopt outside the known ones (a newer program's value).
std::optional<UsualComment> UsualCommentOf(int stored);

// Where the grades find a test's mark. An unmarked test answers the default mark (baseline).
class TestMarkSource {
public:
    virtual ~TestMarkSource() = default;
    virtual TestMark MarkOf(const CaseEntry& entry) const = 0;
};

// The key of a test's mark: the case file's scanned name and the header's date-time text as the
// case list holds it (normalised), as ReportCasesKey writes them.
using TestMarkKey = std::pair<std::string, std::string>;
TestMarkKey TestMarkKeyOf(const CaseEntry& entry);

// A user's marks held in memory (loaded at once from the database, or made by a test).
class TestMarkMap final : public TestMarkSource {
public:
    void set(TestMarkKey key, TestMark mark) { marks_[std::move(key)] = std::move(mark); }
    TestMark MarkOf(const CaseEntry& entry) const override;
    std::size_t size() const { return marks_.size(); }

private:
    std::map<TestMarkKey, TestMark> marks_;
};
