/*
 * Translates a test's marks between stored numbers, the names of the command line and the
 * database, and language-table ids, and looks up a test's mark in memory. The reason tables are
 * indexed by bit position and the usual-comment tables by the enum's number, so reordering an enum
 * or a table on its own shifts the meanings. Names are written and parsed through the same tables.
 * Values outside the tables come back as 0, an empty name or nullopt rather than as a neighbour's
 * entry.
 */
#include "cases/TestMark.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 5> kReasonNames{
    "cough", "glottic-closure", "leak", "obstructed-mouthpiece", "submaximal-effort"};
// Entry 0 is empty because None has no name of its own; ParseUsualComment accepts "none" for it
// instead.
constexpr std::array<std::string_view, static_cast<int>(UsualComment::Count)> kUsualNames{
    "",        "good-effort",       "coughing", "poor-effort", "unable-to-follow-instructions",
    "fatigue", "pain-or-discomfort"};

constexpr std::array<int, 5> kReasonTexts{kTextReasonCoughFirstSecond, kTextReasonGlotticClosure,
                                          kTextReasonLeak, kTextReasonObstructedMouthpiece,
                                          kTextReasonSubmaximalEffort};
constexpr std::array<int, static_cast<int>(UsualComment::Count)> kUsualTexts{
    0,
    kTextUsualGoodEffort,
    kTextUsualCoughing,
    kTextUsualPoorEffort,
    kTextUsualUnableToFollow,
    kTextUsualFatigue,
    kTextUsualPain};

} // namespace

int ReasonTextId(NotAcceptableReason reason) {
    // The comparison is for equality, so a combination of bits matches no entry and gives 0.
    for (std::size_t i = 0; i < kReasonTexts.size(); ++i)
        if (reason == (1u << i))
            return kReasonTexts[i];
    return 0;
}

int UsualCommentTextId(UsualComment comment) {
    // A negative number becomes a huge index here, so the single upper check covers both ends.
    const auto i = static_cast<std::size_t>(comment);
    return i < kUsualTexts.size() ? kUsualTexts[i] : 0;
}

std::string_view PhaseName(TestPhase phase) {
    return phase == TestPhase::PostBronchodilator ? "post-bronchodilator" : "baseline";
}

std::string_view ReasonName(NotAcceptableReason reason) {
    for (std::size_t i = 0; i < kReasonNames.size(); ++i)
        if (reason == (1u << i))
            return kReasonNames[i];
    return {};
}

std::string_view UsualCommentName(UsualComment comment) {
    const auto i = static_cast<std::size_t>(comment);
    return i < kUsualNames.size() ? kUsualNames[i] : std::string_view{};
}

std::string ReasonNames(std::uint32_t reasons) {
    std::string out;
    // Bits above the table are passed over: 5 gives "cough,leak", and a mark with only unknown
    // bits gives "none".
    for (std::size_t i = 0; i < kReasonNames.size(); ++i)
        if (reasons & (1u << i))
            out += (out.empty() ? "" : ",") + std::string(kReasonNames[i]);
    return out.empty() ? "none" : out;
}

std::optional<std::uint32_t> ParseReasonNames(std::string_view names) {
    if (names == "none")
        return 0u;
    std::uint32_t bits = 0;
    while (true) {
        const std::size_t comma = names.find(',');
        // Without a comma the whole rest is taken. An empty piece, as after the comma in "cough,",
        // matches no name and rejects the list; a repeated name only sets its bit again.
        const std::string_view name = names.substr(0, comma);
        bool known = false;
        for (std::size_t i = 0; i < kReasonNames.size(); ++i)
            if (name == kReasonNames[i]) {
                bits |= 1u << i;
                known = true;
            }
        if (!known)
            return std::nullopt;
        if (comma == std::string_view::npos)
            return bits;
        names.remove_prefix(comma + 1);
    }
}

std::optional<UsualComment> ParseUsualComment(std::string_view name) {
    if (name == "none")
        return UsualComment::None;
    // Starting at 1 keeps an empty name from being read as None.
    for (std::size_t i = 1; i < kUsualNames.size(); ++i)
        if (name == kUsualNames[i])
            return static_cast<UsualComment>(i);
    return std::nullopt;
}

std::optional<UsualComment> UsualCommentOf(int stored) {
    // The range is checked on the int, before the cast narrows it to eight bits, where 256 would
    // turn into 0.
    if (stored < 0 || stored >= static_cast<int>(UsualComment::Count))
        return std::nullopt;
    return static_cast<UsualComment>(stored);
}

TestMarkKey TestMarkKeyOf(const CaseEntry& entry) {
    return {entry.fileName, FieldText(entry.header.dateTime)};
}

TestMark TestMarkMap::MarkOf(const CaseEntry& entry) const {
    // A lookup with find adds no entry for an unmarked test.
    const auto it = marks_.find(TestMarkKeyOf(entry));
    return it == marks_.end() ? TestMark{} : it->second;
}
