/*
 * Keeps the run's user, case folder, case list, shown case and selection in step with each other.
 * An operation finishes its changes first and calls notify at the end, so observers read a settled
 * state. A change of user or folder runs setCaseFolder, then scan, then ShowCaseQuietly, because
 * scan reads caseFolder_ and the shown index must fit the new list. shown_ and selection_ are bare
 * positions in cases_, so they are reset whenever the list is read again or cases are deleted.
 */
#include "session/Session.h"

#include "users/UserFields.h"

#include <algorithm>
#include <utility>

namespace {
// userName() returns a reference, so the empty name must outlive the call.
const std::string kNoName;

FileFailure FailureOf(const std::string& fileName, const std::error_code& ec) {
    return {fileName, ec.message(), FileRefusalText(ec)};
}
} // namespace

// caseFolder_ copies the member, not the parameter, which is already moved from. This relies on
// defaultCaseFolder_ being declared before caseFolder_ in the class.
Session::Session(std::filesystem::path defaultCaseFolder)
    : defaultCaseFolder_(std::move(defaultCaseFolder)), caseFolder_(defaultCaseFolder_) {}

int Session::Subscribe(Observer observer) {
    const int id = nextObserverId_++;
    observers_.push_back({id, std::move(observer)});
    return id;
}

void Session::Unsubscribe(int id) {
    std::erase_if(observers_, [id](const Subscription& s) { return s.id == id; });
}

void Session::notify(unsigned changes) {
    if (changes == 0)
        return;
    // An observer may unsubscribe (a window closing); work on a copy of the list.
    const std::vector<Subscription> observers = observers_;
    // An observer removed during this loop is still called in this round, because the copy holds
    // it; one added meanwhile is not.
    for (const Subscription& s : observers)
        s.observer(changes);
}

const std::string& Session::userName() const {
    return user_ ? user_->name : kNoName;
}

const PatientIdentity& Session::userIdentity() const {
    static const PatientIdentity kNone;
    return user_ ? user_->identity : kNone;
}

void Session::SetUserIdentity(const PatientIdentity& identity) {
    if (!user_ || user_->identity == identity)
        return;
    user_->identity = identity;
    // The GLI values shown depend on the birth date.
    notify(UserChanged);
}

std::filesystem::path Session::CaseFolderFor(CaseBase base) const {
    if (!user_)
        return {};
    // With user ID 7 this is the subfolder "7" of the default case folder; the user's own casePath
    // plays no part.
    if (base == CaseBase::ProgramFolder)
        return defaultCaseFolder_ / std::to_string(user_->id);
    // The same folder as user management makes and deletes (CasePath is UTF-8 everywhere).
    return ::UserCaseFolder(user_->casePath, user_->id);
}

void Session::setCaseFolder(std::filesystem::path folder) {
    // The trend and the report's choice belong to the folder they were made of.
    if (folder != caseFolder_) {
        // Switching to the user already current with the same base gives an equal path, so both
        // survive that.
        trendView_ = TrendView{};
        reportSelection_ = ReportSelection{};
    }
    caseFolder_ = std::move(folder);
}

// Leaves nothing shown or selected and tells nobody: callers pick the case to show and notify.
// Having no user counts as success, since there is nothing to read.
bool Session::scan() {
    selection_.clear();
    shown_ = -1;
    if (!user_) {
        cases_.clear();
        return true;
    }
    // After a failed read the list is emptied, so that no entries of an earlier folder stand
    // beside the new caseFolder_.
    const bool read = ScanCaseFolder(caseFolder_, cases_);
    if (!read)
        cases_.clear();
    return read;
}

bool Session::SwitchUser(const UserAccount& account, CaseBase base) {
    // The identity starts empty, so the previous patient's birth date cannot reach the new user's
    // GLI values. user_ must be set before CaseFolderFor, which reads it.
    user_ = User{account.userName, account.id, account.casePath, {}};
    setCaseFolder(CaseFolderFor(base));
    const bool read = scan();
    if (!cases_.empty())
        ShowCaseQuietly(0);
    notify(UserChanged | CasesChanged | ShownChanged | SelectionChanged);
    return read;
}

bool Session::UseProgramCaseFolder() {
    if (!user_)
        return false;
    setCaseFolder(CaseFolderFor(CaseBase::ProgramFolder));
    const bool read = scan();
    if (!cases_.empty())
        ShowCaseQuietly(0);
    notify(UserChanged | CasesChanged | ShownChanged | SelectionChanged);
    return read;
}

void Session::ClearUser() {
    // Must precede scan(), which then empties the list without reading the default folder.
    user_.reset();
    setCaseFolder(defaultCaseFolder_);
    scan();
    notify(UserChanged | CasesChanged | ShownChanged | SelectionChanged);
}

void Session::RenameUser(const std::string& name) {
    if (!user_ || user_->name == name)
        return;
    user_->name = name;
    notify(UserChanged);
}

bool Session::Rescan() {
    const bool read = scan();
    if (!cases_.empty())
        ShowCaseQuietly(0);
    notify(CasesChanged | ShownChanged | SelectionChanged);
    return read;
}

bool Session::RescanKeepingIndex() {
    // Taken before scan() wipes them; with nothing shown, -1 becomes 0, the first case.
    const int keep = std::max(0, shown_);
    const std::vector<int> selection = selection_;
    const std::size_t before = cases_.size();
    const bool read = scan();
    // Restored before ShowCaseQuietly, which keeps several rows only if the last is the shown one.
    // With rows 1 and 4 selected and 4 shown, an unchanged length keeps both; a list grown by one
    // leaves row 4 alone.
    if (cases_.size() == before && !cases_.empty() && keep < static_cast<int>(before))
        selection_ = selection;
    if (!cases_.empty())
        ShowCaseQuietly(std::min(keep, static_cast<int>(cases_.size()) - 1));
    notify(CasesChanged | ShownChanged | SelectionChanged);
    return read;
}

void Session::RecordDownload(const DownloadTally& tally) {
    lastDownload_ = tally;
    notify(DownloadRecorded);
}

int Session::CurrentCaseIndex() const {
    if (cases_.empty() || !user_)
        return -1;
    return selection_.empty() ? 0 : selection_.back();
}

void Session::SetSelection(std::vector<int> rows) {
    const int size = static_cast<int>(cases_.size());
    std::erase_if(rows, [size](int r) { return r < 0 || r >= size; });
    // Ascending order lets back() be the highest row and DeleteSelection walk from the end; unique
    // also needs it. Of rows 3, 1, 3, 9 in a list of five, 1 and 3 remain.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows == selection_)
        return;
    selection_ = std::move(rows);
    notify(SelectionChanged);
}

void Session::ShowCaseQuietly(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= cases_.size()) {
        shown_ = -1;
        return;
    }
    shown_ = index;
    if (selection_.empty() || selection_.back() != index)
        selection_ = {index};
}

void Session::ShowCase(int index) {
    ShowCaseQuietly(index);
    // Sent even when the index is unchanged, so showing the same case again still reaches the
    // observers.
    notify(ShownChanged | SelectionChanged);
}

void Session::ShowCaseSelection(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= cases_.size())
        selection_.clear();
    else
        selection_ = {index};
    notify(SelectionChanged);
}

// The pointer leads into cases_, so don't keep it across a rescan or a deletion.
const CaseEntry* Session::shownCase() const {
    return shown_ >= 0 && static_cast<std::size_t>(shown_) < cases_.size() ? &cases_[shown_]
                                                                           : nullptr;
}

std::optional<FileFailure> Session::SaveShownHeader(const CaseHeader& header) {
    // Also catches shown_ at -1, which the cast below would turn into a huge index.
    if (!shownCase())
        return FileFailure{{}, std::make_error_code(std::errc::invalid_argument).message()};
    return SaveHeader(static_cast<std::size_t>(shown_), header);
}

std::optional<FileFailure> Session::SaveHeader(std::size_t index, const CaseHeader& header,
                                               const std::optional<CaseHeader>& listForm) {
    if (index >= cases_.size())
        return FileFailure{{}, std::make_error_code(std::errc::invalid_argument).message()};
    if (const std::error_code ec = RewriteCaseHeader(caseFolder_, cases_, index, header))
        return FailureOf(cases_[index].fileName, ec);
    // Reached only once the file is written, so a refused write never puts listForm in the list.
    if (listForm)
        cases_[index].header = *listForm;
    // The panels keep what the operator typed; they show the stored header again when the
    // window asks (a case change or a rescan).
    notify(CasesChanged);
    return std::nullopt;
}

// An empty result means that nothing failed, which includes having no user or no selection.
std::vector<FileFailure> Session::DeleteSelection() {
    std::vector<FileFailure> failures;
    if (!user_ || selection_.empty())
        return failures;
    // From the last selected row up, so that the rows still to go keep their indexes.
    for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
        const auto at = static_cast<std::size_t>(*it);
        if (at >= cases_.size())
            continue;
        const std::error_code ec = RemoveCaseFile(caseFolder_, cases_[at].fileName);
        // A file that is already gone leaves the list too: the list follows the disk.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            failures.push_back(FailureOf(cases_[at].fileName, ec));
            continue;
        }
        cases_.erase(cases_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Collected from the last row up; reversed, the failures come in list order.
    std::reverse(failures.begin(), failures.end());
    selection_.clear();
    shown_ = -1;
    if (!cases_.empty())
        ShowCaseQuietly(0);
    notify(CasesChanged | ShownChanged | SelectionChanged);
    return failures;
}
