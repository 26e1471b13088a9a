#include "users/UserImportFlow.h"

#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "users/UserDialogContext.h"
#include "users/UserImport.h"

#include <string>
#include <vector>

namespace {
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
} // namespace

bool ImportUsersFromFile(const UserDialogContext& ctx, const std::filesystem::path& file) {
    MdbUserRead read = ReadMdbUsers(file);
    if (!read.error.empty()) {
        ctx.prompter.inform(UiText::Of("MESSAGE", kTextImportUnreadable).withSuffix(read.error),
                            ErrorCaption());
        return false;
    }
    const UserImportOptions options{{}, ctx.paths.defaultCaseFolder};
    bool readFailed = false;
    UserImportPlan plan = PlanUserImport(ctx.users, read.rows, options, readFailed);
    if (readFailed || plan.hasConflicts() || plan.users.empty()) {
        WipePasswords(read.rows);
        if (!readFailed)
            ctx.prompter.inform(
                UiText::Literal(Joined(DescribeUserImport(plan, ctx.language, false))),
                plan.hasConflicts() ? ErrorCaption() : PromptCaption());
        return false;
    }
    if (!ctx.prompter.askOkCancel(
            UiText::Of("MESSAGE", kTextImportAsk)
                .withSuffix(Joined(DescribeUserImport(plan, ctx.language, false))),
            PromptCaption())) {
        WipePasswords(read.rows);
        return false;
    }
    const ImportOutcome outcome = ApplyUserImport(ctx.users, read.rows, options, plan);
    if (outcome == ImportOutcome::Failed)
        return false;
    ctx.prompter.inform(UiText::Literal(Joined(DescribeUserImport(
                            plan, ctx.language, outcome == ImportOutcome::Imported))),
                        outcome == ImportOutcome::Imported ? PromptCaption() : ErrorCaption());
    return outcome == ImportOutcome::Imported && !plan.users.empty();
}
