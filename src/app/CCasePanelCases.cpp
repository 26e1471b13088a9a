// The main window's work on cases and users: showing a case, the list, choosing a case, Save,
// Delete, the number fields, the DENOTE choice and changing the user.
#include "base/AppPaths.h"
#include "app/CCasePanel.h"
#include "app/CCasePanelBar.h"
#include "app/CCasePanelEvents.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "charts/CCurveChartView.h"
#include "eval/DisplayValues.h"
#include "eval/PredictedValues.h"
#include "users/UserAccount.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {
// Lowest and highest accepted value, both included; readNumberFields tests against them and names
// them in its range message.
constexpr int kAgeRange[2] = {0, 120};
constexpr int kHeightRange[2] = {80, 240};
constexpr int kWeightRange[2] = {20, 250};

// The text with its first two "%d" replaced by the numbers. The text comes from a language
// file, so it is never used as a printf format.
std::string FillNumbers(std::string text, int first, int second) {
    // Each number takes the first "%d" still left, so "%d to %d" with 0 and 120 becomes "0 to
    // 120"; with fewer markers the surplus numbers are dropped.
    for (int n : {first, second}) {
        const auto at = text.find("%d");
        if (at == std::string::npos)
            break;
        text.replace(at, 2, std::to_string(n));
    }
    return text;
}

// The application title: the caption of the window's own questions and range messages.
UiText AppTitle() {
    return UiText::Of("CASE", 1174);
}

PredictedValues predictedFor(const CaseHeader& header) {
    return PredictedFor(header).value;
}

} // namespace

// With several rows selected the largest index counts, so rows 1 and 4 give 4. With none selected
// the answer is 0, not -1: -1 is kept for an empty list or for no current user.
int CCasePanel::CurrentCaseIndex() const {
    if (list_->rowCount() == 0 || ctx_.currentUserName.empty())
        return -1;
    int highest = 0;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        highest = std::max(highest, index.row());
    return highest;
}

// Fills the controls, values, percents, charts and bar from one case, or from the default header
// and empty results when the index names no case. It does not touch shownIndex_.
void CCasePanel::ShowCase(int index) {
    const bool known = index >= 0 && static_cast<std::size_t>(index) < ctx_.cases.size();
    const CaseHeader header = known ? ctx_.cases[index].header : DefaultCaseHeader();
    const CaseResults results = known ? ctx_.cases[index].results : CaseResults{};

    // A stored value that has no entry shows as no choice (-1). The same holds for standard and
    // nation below; standard counts from 1, so 1 to 3 are the entries 0 to 2.
    gender_->setCurrentIndex(header.sex >= 0 && header.sex < gender_->count() ? header.sex : -1);
    age_ = header.age;
    height_ = header.height;
    weight_ = header.weight;
    ageEdit_->setText(QString::number(age_));
    heightEdit_->setText(QString::number(height_));
    weightEdit_->setText(QString::number(weight_));
    standard_->setCurrentIndex(header.standard >= 1 && header.standard <= 3 ? header.standard - 1
                                                                            : -1);
    nation_->setCurrentIndex(header.nation >= 0 && header.nation < nation_->count() ? header.nation
                                                                                    : -1);
    showMeasuredValues(results);
    showPercents(header, results);
    loadChartCase(known ? index : -1, header, results);
    if (known)
        selectListItem(index);
    // Has to follow showPercents, since the bar's percent is read back from the labels filled
    // there.
    redrawBar();
    PostPanelMessage(this, kRedrawMessage, 0, 0);
}

void CCasePanel::selectListItem(int index) {
    if (index < 0 || index >= list_->rowCount())
        return;
    // Raised while the code, and not the user, alters the selection.
    settingSelection_ = true;
    const QModelIndex item = list_->model()->index(index, 0);
    // Select adds this row and clears nothing, so a selection of several rows survives; NoUpdate
    // below moves the current index without altering the selection.
    list_->selectionModel()->select(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
    list_->scrollTo(item);
    settingSelection_ = false;
    if (isVisible())
        list_->setFocus();
}

// Makes row i of the list stand for ctx_.cases[i]. Saving, deleting and showing all use a row
// number as an index into the array and rely on this match.
void CCasePanel::rebuildList() {
    settingSelection_ = true;
    list_->clearContents();
    list_->setRowCount(static_cast<int>(ctx_.cases.size()));
    const QIcon ok = KitIcon("case-ok");
    const QIcon error = KitIcon("case-error");
    for (std::size_t i = 0; i < ctx_.cases.size(); ++i) {
        const CaseHeader& h = ctx_.cases[i].header;
        auto* item = new QTableWidgetItem(QString::fromStdString(FieldText(h.dateTime)));
        item->setIcon(h.plausible != 0 ? ok : error);
        // The table owns the item from here on and deletes it.
        list_->setItem(static_cast<int>(i), 0, item);
    }
    settingSelection_ = false;
}

void CCasePanel::Reload() {
    // Without a current user there is no case folder to show: the arrays and the list stay
    // empty together, so that an index of one is always an index of the other.
    if (currentUserHasRow())
        ScanCaseFolder(ctx_.paths.currentCaseFolder, ctx_.cases);
    else
        ctx_.cases.clear();
    rebuildList();
    shownIndex_ = 0;
}

void CCasePanel::ReloadAfterDownload() {
    // Read before Reload rebuilds the rows. An empty list gives -1, which is taken as 0 so that
    // the first case of a first download is shown.
    const int i = std::max(0, CurrentCaseIndex());
    Reload();
    ShowCase(i);
    selectListItem(i);
}

// Offers to save the edits of the case being left, then shows the chosen one. The controls still
// hold the old case's values at this point, so reading and saving must come before ShowCase
// overwrites them. When a field fails its check the question is skipped, and the chosen case is
// shown all the same.
void CCasePanel::onCaseChosen() {
    const int i = CurrentCaseIndex();
    const bool read = readNumberFields();
    const auto shown = static_cast<std::size_t>(shownIndex_);
    if (read && i != shownIndex_ && shownIndex_ != -1 && shown < ctx_.cases.size()) {
        CaseHeader h = ctx_.cases[shown].header;
        // Compare with what the controls showed for the stored values: a device value that no
        // list entry shows (standard 4, say) is not a change the user made.
        const int shownSex = (h.sex == 0 || h.sex == 1) ? h.sex : 0;
        // Standard 4 leaves the box without a choice, index -1, which chosenStandard reports as 0;
        // hence 0 is the value to compare with.
        const int shownStandard = (h.standard >= 1 && h.standard <= 3) ? h.standard : 0;
        const int shownNation = (h.nation >= 0 && h.nation < nation_->count()) ? h.nation : -1;
        const bool changed = chosenSex() != shownSex || age_ != h.age || height_ != h.height ||
                             weight_ != h.weight || chosenStandard() != shownStandard ||
                             chosenNation() != shownNation;
        if (changed && ctx_.prompter.askYesNo(UiText::Of("MESSAGE", 144), AppTitle())) {
            h.sex = chosenSex();
            h.age = age_;
            h.height = height_;
            h.weight = weight_;
            h.standard = chosenStandard();
            h.nation = chosenNation();
            SaveCaseHeader(ctx_.paths.currentCaseFolder, ctx_.cases, shown, h);
        }
    }
    shownIndex_ = i;
    ShowCase(i);
}

int CCasePanel::chosenSex() const {
    // A box without a choice has index -1 and counts as 0.
    return std::max(0, gender_->currentIndex());
}
int CCasePanel::chosenStandard() const {
    // Undoes the shift made in ShowCase: entry 0 is standard 1, and no choice gives 0.
    return standard_->currentIndex() + 1;
}
int CCasePanel::chosenNation() const {
    return nation_->currentIndex();
}

// Takes over the three number fields all together or not at all: the numbers go into read first
// and reach age_, height_ and weight_ only when all three pass. The first field that fails gets a
// message, the focus and its text selected, and the result is false.
bool CCasePanel::readNumberFields() {
    if (readingFields_)
        return false;
    struct Field {
        QLineEdit* edit;
        const int* range;
        int* value;
    };
    const Field fields[] = {{ageEdit_, kAgeRange, &age_},
                            {heightEdit_, kHeightRange, &height_},
                            {weightEdit_, kWeightRange, &weight_}};
    int read[3] = {};
    for (int f = 0; f < 3; ++f) {
        bool isNumber = false;
        read[f] = fields[f].edit->text().trimmed().toInt(&isNumber);
        const int low = fields[f].range[0];
        const int high = fields[f].range[1];
        // toInt also fails on empty text and on numbers too large for an int, so these get the
        // message without limits. An age of 130 is a number and gets the one that names 0 and 120.
        if (!isNumber || read[f] < low || read[f] > high) {
            UiText message = UiText::Of("MESSAGE", 1179);
            if (isNumber)
                message = UiText::Literal(FillNumbers(ctx_.language.text("MESSAGE", 1178), low, high));
            ++rangeReports_;
            // The message can take the focus from a field and so lead back here; the flag ends
            // such a nested call before it opens a second message.
            readingFields_ = true;
            ctx_.prompter.inform(message, AppTitle());
            readingFields_ = false;
            fields[f].edit->setFocus();
            fields[f].edit->selectAll();
            return false;
        }
    }
    for (int f = 0; f < 3; ++f)
        *fields[f].value = read[f];
    return true;
}

void CCasePanel::onNumberFieldLeft() {
    // The result is not needed: a failure has been reported by then, and the members keep their
    // last accepted values.
    readNumberFields();
}

void CCasePanel::onSave() {
    const int i = CurrentCaseIndex();
    if (i == -1) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", 143), ErrorCaption());
        return;
    }
    // Must precede the copying into h: it brings age_, height_ and weight_ up to date, and a
    // rejected field stops the save.
    if (!readNumberFields())
        return;
    const auto index = static_cast<std::size_t>(i);
    if (index >= ctx_.cases.size())
        return;
    const CaseHeader before = ctx_.cases[index].header;
    CaseHeader h = before;
    h.sex = chosenSex();
    h.standard = chosenStandard();
    h.nation = chosenNation();
    h.age = age_;
    h.height = height_;
    h.weight = weight_;
    const bool chartsChange = h.sex != before.sex || h.standard != before.standard ||
                              h.nation != before.nation || h.age != before.age;
    SaveCaseHeader(ctx_.paths.currentCaseFolder, ctx_.cases, index, h);
    // After this scan the array may differ in length from the list, so index is used on it again
    // only once the counts have been compared.
    ScanCaseFolder(ctx_.paths.currentCaseFolder, ctx_.cases);
    if (static_cast<int>(ctx_.cases.size()) != list_->rowCount()) {
        // The folder changed behind the window's back: list and arrays must stay in step.
        rebuildList();
        shownIndex_ = 0;
        ShowCase(ctx_.cases.empty() ? -1 : 0);
        return;
    }
    showPercents(h, ctx_.cases[index].results);
    redrawBar();
    if (chartsChange)
        loadChartCase(i, h, ctx_.cases[index].results);
}

void CCasePanel::onDelete() {
    // Off for the whole deletion including its questions; Restore raises the flag again on
    // whichever return is taken.
    customDraw_ = false;
    struct Restore {
        bool& flag;
        ~Restore() { flag = true; }
    } restore{customDraw_};

    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Subtracting k below is right only for ascending rows: 2, 5 and 7 are removed at 2, 4 and 5.
    std::sort(rows.begin(), rows.end());
    if (list_->rowCount() == 0) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", 1159), ErrorCaption());
        return;
    }
    if (rows.empty()) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", 143), ErrorCaption());
        return;
    }
    if (!ctx_.prompter.askOkCancel(UiText::Of("MESSAGE", 140), PromptCaption()))
        return;
    settingSelection_ = true;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Earlier removals have moved the k-th selected case up by k places.
        const auto at = static_cast<std::size_t>(rows[k]) - k;
        if (at >= ctx_.cases.size())
            continue;
        // A reference into the array, so it may be used only until the erase below.
        const std::string& name = ctx_.cases[at].fileName;
        // Only a bare file name is joined to the folder. An entry with any other name leaves the
        // list without a file being deleted.
        if (IsPlainFileName(name))
            DeleteCaseFile(ctx_.paths.currentCaseFolder / name);
        // Array and list lose the same position in the same pass, which keeps rows and indices
        // matched.
        ctx_.cases.erase(ctx_.cases.begin() + static_cast<std::ptrdiff_t>(at));
        list_->removeRow(static_cast<int>(at));
    }
    settingSelection_ = false;
    ctx_.prompter.inform(UiText::Of("MESSAGE", 142), PromptCaption());
    shownIndex_ = 0;
    ShowCase(list_->rowCount() > 0 ? 0 : -1);
}

void CCasePanel::showMeasuredValues(const CaseResults& results) {
    const MeasuredTexts texts = ShowMeasuredValues(results);
    for (int row = 0; row < kDisplayRowCount; ++row)
        values_[row]->setText(QString::fromStdString(texts[row]));
}

void CCasePanel::showPercents(const CaseHeader& header, const CaseResults& results) {
    // The prediction comes from the header handed in, so onSave can show percents for the values
    // just entered.
    const PercentTexts texts = ShowPercentOfPredicted(PredictedFor(header), results);
    for (int row = 0; row < kPercentRowCount; ++row)
        percents_[row]->setText(QString::fromStdString(texts[row]));
}

// Works from the label texts, so the bar stands for the percent the user reads, as rounded there.
// The leading :: is needed because the member hides the free function of the same name.
double CCasePanel::SelectedPercent() const {
    PercentTexts shown;
    for (int row = 0; row < kPercentRowCount; ++row)
        shown[row] = percents_[row]->text().toStdString();
    return ::SelectedPercent(shown, denote_->currentIndex());
}

void CCasePanel::redrawBar() {
    bar_->draw(SelectedPercent());
}

void CCasePanel::redrawCharts(bool volumeTime, bool flowVolume) {
    if (volumeTime)
        volumeTime_->redraw();
    if (flowVolume)
        flowVolume_->redraw();
}

void CCasePanel::loadChartCase(int index, const CaseHeader& header, const CaseResults& results) {
    // ShowCase passes -1 when it has no case; both charts are then cleared so that they do not
    // keep the curves of the former one.
    if (index < 0 || static_cast<std::size_t>(index) >= ctx_.cases.size()) {
        volumeTime_->clearCase();
        flowVolume_->clearCase();
        return;
    }
    const std::vector<CurveSample> samples =
        ReadCurveSamples(ctx_.paths.currentCaseFolder,
                         ctx_.cases[static_cast<std::size_t>(index)].fileName, results);
    const PredictedValues predicted = predictedFor(header);
    volumeTime_->setCase(header, samples, predicted);
    flowVolume_->setCase(header, samples, predicted);
}

void CCasePanel::onDenoteChosen(int entry) {
    // Only a change is stored: picking the entry already shown leaves System.ini alone. Kept in
    // memory even when System.ini cannot be written; the writer says nothing then.
    if (entry != ctx_.settings.denote)
        WriteSettingInt(ctx_.settings, ctx_.paths.settingsFile, "DENOTE", entry);
    // Outside the condition because the bar follows the entry chosen in the box, not the stored
    // setting.
    redrawBar();
}

void CCasePanel::FillUserList() {
    userList_->clear();
    if (ctx_.users && ctx_.users->isOpen())
        for (const std::string& name : ctx_.users->ListUserNames())
            userList_->addItem(QString::fromStdString(name));
    // findText gives -1 for a name that is not listed, which leaves the box without a choice.
    userList_->setCurrentIndex(
        ctx_.currentUserName.empty()
            ? -1
            : userList_->findText(QString::fromStdString(ctx_.currentUserName)));
}

// The order matters: a missing database and an empty name are ruled out before the lookup.
bool CCasePanel::currentUserHasRow() const {
    return ctx_.users && !ctx_.currentUserName.empty() &&
           ctx_.users->FindUserByName(ctx_.currentUserName).has_value();
}

// Switches to the chosen user once confirmed. The name has to be in ctx_ before switchToUser runs,
// because Reload looks it up through currentUserHasRow and would otherwise judge by the previous
// user.
void CCasePanel::onUserChosen(int entry) {
    const std::string previous = ctx_.currentUserName;
    const std::string name = userList_->itemText(entry).toStdString();
    ctx_.currentUserName = name;
    std::optional<UserAccount> user;
    if (ctx_.users)
        user = ctx_.users->FindUserByName(name);
    // A passWordFlag of 1 needs no question. Any other value needs the hook to be set and to
    // return true, so without a hook the switch is refused.
    const bool confirmed = user && (user->passWordFlag == 1 ||
                                    (hooks_.confirmPassword && hooks_.confirmPassword(*user)));
    if (!confirmed) {
        // A database failure has been reported already; either way the previous user stays,
        // unless a user added from the password dialog has been made current meanwhile.
        if (ctx_.currentUserName == name) {
            ctx_.currentUserName = previous;
            userList_->setCurrentIndex(
                previous.empty() ? -1 : userList_->findText(QString::fromStdString(previous)));
        }
        return;
    }
    switchToUser(*user);
    if (name != previous)
        shownIndex_ = 0;
}

// The folder must be set before Reload scans it, and the list rebuilt before CurrentCaseIndex is
// asked. A user without cases gives -1, and ShowCase then shows the defaults.
void CCasePanel::switchToUser(const UserAccount& user) {
    // The same folder as user management makes and deletes (CasePath is UTF-8 on every platform).
    ctx_.paths.currentCaseFolder = UserCaseFolder(user.casePath, user.id);
    Reload();
    char id[16];
    // Pads to eight digits: 42 becomes 00000042. Sixteen characters hold any 32-bit int with its
    // sign.
    std::snprintf(id, sizeof id, "%08d", user.id);
    idValue_->setText(QString::fromLatin1(id));
    ShowCase(CurrentCaseIndex());
}
