#include "session/Session.h"

#include "TempFolder.h"
#include "cases/CaseRecord.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A case file of `folder` with its number and date; the list orders by the date.
void WriteCase(const fs::path& folder, int number, const char* date) {
    CaseHeader h = DefaultCaseHeader();
    h.number = number;
    SetFieldText(h.dateTime, date);
    SetFieldText(h.fileName, std::to_string(number) + ".dt");
    ASSERT_TRUE(WriteCaseHeader(folder, h));
    ASSERT_TRUE(AppendCaseResults(folder, std::to_string(number) + ".dt", CaseResults{}));
}

std::vector<int> Numbers(const Session& s) {
    std::vector<int> n;
    for (const CaseEntry& e : s.cases())
        n.push_back(e.header.number);
    return n;
}

// Program folder with "Case", and user 7 "Ann" whose base folder is "Users" (a UTF-8 name).
struct SessionWorld : testing::Test {
    TempFolder tmp;
    fs::path base = tmp / "Users-Zoë";
    fs::path annFolder = base / "7";
    UserAccount ann{7, "Ann", {}, 1, (tmp.path() / "Users-Zoë").string()};
    Session session{tmp / "Case"};
    std::vector<unsigned> changes;

    void SetUp() override {
        fs::create_directories(annFolder);
        fs::create_directories(tmp / "Case");
        WriteCase(annFolder, 1, "2011-03-01 10:00");
        WriteCase(annFolder, 2, "2011-03-05 09:30");
        WriteCase(annFolder, 3, "2011-02-28 23:59");
        session.Subscribe([this](unsigned c) { changes.push_back(c); });
    }
};

} // namespace

TEST_F(SessionWorld, StartsWithoutAUserOnTheDefaultFolder) {
    EXPECT_FALSE(session.hasUser());
    EXPECT_EQ(session.userName(), "");
    EXPECT_EQ(session.userId(), -1);
    EXPECT_EQ(session.caseFolder(), tmp / "Case");
    EXPECT_EQ(session.CurrentCaseIndex(), -1);
    EXPECT_EQ(session.shownCase(), nullptr);
}

TEST_F(SessionWorld, SwitchingDerivesTheFolderAndShowsTheNewestCase) {
    ASSERT_TRUE(session.SwitchUser(ann));
    EXPECT_EQ(session.userName(), "Ann");
    EXPECT_EQ(session.userId(), 7);
    EXPECT_EQ(session.caseFolder(), annFolder);
    EXPECT_EQ(Numbers(session), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(session.shownIndex(), 0);
    EXPECT_EQ(session.selection(), std::vector<int>{0});
    ASSERT_EQ(changes.size(), 1u); // one notice for the whole switch
    EXPECT_TRUE(changes[0] & Session::UserChanged);
    EXPECT_TRUE(changes[0] & Session::CasesChanged);

    // A user whose folder is gone: no cases, and the switch says the folder was not read.
    EXPECT_FALSE(session.SwitchUser(UserAccount{8, "Bob", {}, 0, (tmp / "gone").string()}));
    EXPECT_EQ(session.caseFolder(), tmp / "gone" / "8");
    EXPECT_TRUE(session.cases().empty());
    EXPECT_EQ(session.CurrentCaseIndex(), -1);
}

TEST_F(SessionWorld, TheShownCaseIsAlwaysTheHighestSelected) {
    session.SwitchUser(ann);
    session.SetSelection({2, 0, 7, -1}); // rows past the list are dropped
    EXPECT_EQ(session.selection(), (std::vector<int>{0, 2}));
    EXPECT_EQ(session.CurrentCaseIndex(), 2);
    session.ShowCase(2); // the highest selected: the selection stays
    EXPECT_EQ(session.selection(), (std::vector<int>{0, 2}));
    session.ShowCase(1); // another case: it alone is selected
    EXPECT_EQ(session.selection(), std::vector<int>{1});
    EXPECT_EQ(session.shownIndex(), 1);
    session.SetSelection({});
    EXPECT_EQ(session.CurrentCaseIndex(), 0); // nothing selected counts as the first case
    session.ShowCase(session.CurrentCaseIndex());
    EXPECT_EQ(session.selection(), std::vector<int>{0});
    session.ShowCase(-1);
    EXPECT_EQ(session.shownCase(), nullptr);
}

TEST_F(SessionWorld, DeleteKeepsTheListTrueToTheDisk) {
    session.SwitchUser(ann);
    session.SetSelection({0, 1, 2});
    // 1.dt cannot be removed (a folder now has its name); 3.dt is already gone.
    fs::remove(annFolder / "1.dt");
    fs::create_directories(annFolder / "1.dt" / "x");
    fs::remove(annFolder / "3.dt");
    const std::vector<FileFailure> failures = session.DeleteSelection();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fileName, "1.dt");
    EXPECT_FALSE(failures[0].reason.empty());
    EXPECT_EQ(Numbers(session), std::vector<int>{1});
    EXPECT_FALSE(fs::exists(annFolder / "2.dt"));
    EXPECT_EQ(session.shownIndex(), 0);
}

TEST_F(SessionWorld, SaveWritesTheShownCaseOrSaysWhyNot) {
    session.SwitchUser(ann);
    session.ShowCase(1); // 1.dt
    CaseHeader h = session.shownCase()->header;
    h.age = 66;
    EXPECT_FALSE(session.SaveShownHeader(h).has_value());
    EXPECT_EQ(ReadCaseFile(annFolder / "1.dt")->header.age, 66);
    EXPECT_EQ(session.cases()[1].header.age, 66);

    fs::remove(annFolder / "1.dt");
    h.age = 67;
    const auto failure = session.SaveShownHeader(h);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->fileName, "1.dt");
    EXPECT_FALSE(fs::exists(annFolder / "1.dt")); // never created
    EXPECT_EQ(session.cases()[1].header.age, 66); // the list is unchanged
}

TEST_F(SessionWorld, TheProgramFolderAndNoUser) {
    session.SwitchUser(ann);
    ASSERT_TRUE(fs::create_directories(tmp / "Case" / "7"));
    session.UseProgramCaseFolder();
    EXPECT_EQ(session.caseFolder(), tmp / "Case" / "7");
    EXPECT_EQ(session.userName(), "Ann");
    EXPECT_TRUE(session.cases().empty());
    session.ClearUser();
    EXPECT_FALSE(session.hasUser());
    EXPECT_EQ(session.caseFolder(), tmp / "Case");
    EXPECT_TRUE(session.cases().empty());
}

TEST_F(SessionWorld, AnObserverMayLeaveWhileBeingTold) {
    int told = 0;
    int id = 0;
    id = session.Subscribe([&](unsigned) {
        ++told;
        session.Unsubscribe(id);
    });
    session.SwitchUser(ann);
    session.Rescan();
    EXPECT_EQ(told, 1);
}
