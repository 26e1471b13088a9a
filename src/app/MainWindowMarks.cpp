// The case list's "Mark tests...": the technologist's marks of the chosen tests.
#include "app/CaseListView.h"
#include "app/MainWindow.h"
#include "app/MainWindowServices.h"
#include "session/Session.h"
#include "users/TestMarkArchive.h"
#include "users/UserDatabase.h"

void MainWindow::onMarkTests() {
    // The marks are kept per user in the user database: without either there is nowhere to keep
    // them (the database said why it could not be opened).
    if (!ctx_.users || !ctx_.users->isOpen() || !ctx_.session.hasUser())
        return;
    const CaseList& cases = ctx_.session.cases();
    std::vector<const CaseEntry*> chosen;
    for (int row : ctx_.session.selection())
        if (row >= 0 && static_cast<std::size_t>(row) < cases.size())
            chosen.push_back(&cases[static_cast<std::size_t>(row)]);
    if (chosen.empty())
        return;
    // The dialog starts from the shown test's mark, the highest chosen one.
    const int userId = ctx_.session.userId();
    const CaseEntry* first = ctx_.session.shownCase() ? ctx_.session.shownCase() : chosen.front();
    const TestMark initial = ArchivedTestMarks(ctx_.users, userId).MarkOf(*first);
    const std::optional<TestMark> mark =
        ctx_.services.MarkTests(*this, initial, static_cast<int>(chosen.size()));
    if (!mark)
        return;
    // Each failure is shown by the database; the marks kept so far stay kept.
    for (const CaseEntry* entry : chosen)
        if (!ctx_.users->StoreTestMark(userId, TestMarkKeyOf(*entry), *mark))
            break;
    // The grades under the bar follow at once; the list's tooltip reads the marks when shown.
    fillReferenceLine();
    list_->viewport()->update();
}
