/*
 * Takes a classic user database file through reading, planning, asking and writing, with each step
 * able to end the run. The rows are read once and planned against the current users; if IDs are
 * taken, a second plan with new IDs may replace the first. Nothing is written until the user has
 * agreed to a plan shown in full. The rows hold clear passwords, so an exit between planning and
 * ApplyUserImport wipes them here, while ApplyUserImport wipes them itself.
 */
#include "users/UserImportFlow.h"

#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "users/UserDialogContext.h"
#include "users/UserImport.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <memory>
#include <string>
#include <vector>

namespace {
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Each value replaces the first "%s" still left, so "%s of %s" with 3 and 12 becomes "3 of 12". A
// value without a placeholder is dropped.
std::string Filled(std::string text, const std::string& a, const std::string& b) {
    for (const std::string* v : {&a, &b})
        if (const auto p = text.find("%s"); p != std::string::npos)
            text.replace(p, 2, *v);
    return text;
}
} // namespace

// True only when the import was carried out and the plan still holds users afterwards.
bool ImportUsersFromFile(const UserDialogContext& ctx, const std::filesystem::path& file) {
    MdbUserRead read = ReadMdbUsers(file);
    if (!read.error.empty()) {
        ctx.prompter.inform(UiText::Of("MESSAGE", kTextImportUnreadable).withSuffix(read.error),
                            ErrorCaption());
        return false;
    }
    UserImportOptions options{{}, ctx.paths.defaultCaseFolder};
    bool readFailed = false;
    UserImportPlan plan = PlanUserImport(ctx.users, read.rows, options, readFailed);
    bool agreed = false;
    // A clinic with users of its own: IDs taken are settled by new IDs when the user says so.
    if (!readFailed && plan.hasIdConflicts()) {
        UserImportOptions renumbered = options;
        renumbered.newIds = true;
        UserImportPlan other = PlanUserImport(ctx.users, read.rows, renumbered, readFailed);
        // New IDs are offered only if they settle every conflict and leave someone to add.
        // Otherwise the first plan stands and its conflicts are shown below.
        if (!readFailed && !other.hasConflicts() && !other.users.empty()) {
            if (!ctx.prompter.askYesNo(
                    UiText::Of("MESSAGE", kTextImportAskNewIds)
                        .withSuffix(Joined(DescribeUserImport(plan, ctx.language, false)) + "\n\n" +
                                    Joined(DescribeUserImport(other, ctx.language, false))),
                    PromptCaption())) {
                WipePasswords(read.rows);
                return false;
            }
            // Options and plan must change together: ApplyUserImport plans anew from the options,
            // and the old ones would bring the taken IDs back.
            options = renumbered;
            plan = std::move(other);
            agreed = true;
        }
    }
    if (readFailed || plan.hasConflicts() || plan.users.empty()) {
        WipePasswords(read.rows);
        // A failed read has already been reported through the database's Prompter.
        if (!readFailed)
            ctx.prompter.inform(
                UiText::Literal(Joined(DescribeUserImport(plan, ctx.language, false))),
                plan.hasConflicts() ? ErrorCaption() : PromptCaption());
        return false;
    }
    if (!agreed && !ctx.prompter.askOkCancel(
                       UiText::Of("MESSAGE", kTextImportAsk)
                           .withSuffix(Joined(DescribeUserImport(plan, ctx.language, false))),
                       PromptCaption())) {
        WipePasswords(read.rows);
        return false;
    }
    // Hashing many users takes a while, even several at a time: a progress dialog that can stop
    // it before anything is written.
    std::unique_ptr<QProgressDialog> progress;
    const std::string label = ctx.language.text("MESSAGE", kTextImportHashing);
    options.progress = [&](std::size_t done, std::size_t total) {
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(ctx.panel.window());
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            // Without these two the dialog would reset and hide itself on reaching the total; it
            // stays until the import returns.
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setRange(0, int(total));
            progress->show(); // at once: the first hash takes as long as each other
        }
        progress->setLabelText(
            QString::fromStdString(Filled(label, std::to_string(done), std::to_string(total))));
        progress->setValue(int(done));
        // Lets a click on Cancel arrive before wasCanceled is read.
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
    };
    const ImportOutcome outcome = ApplyUserImport(ctx.users, read.rows, options, plan);
    progress.reset();
    if (outcome == ImportOutcome::Failed || outcome == ImportOutcome::Stopped)
        return false;
    // On Conflicts the plan holds those found inside the transaction, so the list may differ from
    // the one agreed to.
    ctx.prompter.inform(UiText::Literal(Joined(DescribeUserImport(
                            plan, ctx.language, outcome == ImportOutcome::Imported))),
                        outcome == ImportOutcome::Imported ? PromptCaption() : ErrorCaption());
    // Users whose folders failed are left out, so even an import that succeeded may have added
    // nobody.
    return outcome == ImportOutcome::Imported && !plan.users.empty();
}
