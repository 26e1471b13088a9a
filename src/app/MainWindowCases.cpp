// The main window's case list and panels: showing a case and its values, the list and its
// selection, the charts and the evaluation bar, the DENOTE choice and changing the user.
#include "app/CaseListView.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindow.h"
#include "app/MainWindowEvents.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowTexts.h"
#include "base/AccessibleTexts.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "charts/CurveChartView.h"
#include "eval/DisplayValues.h"
#include "eval/GliGlobal.h"
#include "eval/GliInterpretation.h"
#include "eval/PredictedValues.h"
#include "eval/QualityText.h"
#include "eval/SessionGrade.h"
#include "session/Session.h"
#include "users/UserAccount.h"
#include "users/UserDatabase.h"
#include "users/UserFields.h"
#include "widgets/PictureButton.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextLayout>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {
// A number with `decimals` places and a point whatever the locale, as the other fields show it.
QString FixedText(double v, int decimals) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr;
    return QString::fromLatin1(text, int(end - text));
}

PredictedValues predictedFor(const CaseHeader& header) {
    return PredictedFor(header).value;
}

} // namespace

int MainWindow::CurrentCaseIndex() const {
    return ctx_.session.CurrentCaseIndex();
}

int MainWindow::shownIndex() const {
    return ctx_.session.shownIndex();
}

void MainWindow::ShowCase(int index) {
    ctx_.session.ShowCase(index);
}

void MainWindow::onSessionChanged(unsigned changes) {
    if (changes & Session::UserChanged) {
        showUser();
        // The GLI values take their age from the user's birth date, which may have just come.
        fillReferenceLine();
        // What the status line said was about the previous user.
        if (ctx_.session.userId() != statusUser_)
            ShowStatus(QString());
    }
    if (changes & Session::DownloadRecorded)
        showDownloadStatus();
    if (changes & Session::CasesChanged)
        rebuildList();
    if (changes & Session::ShownChanged)
        fillPanels();
    if (changes & (Session::CasesChanged | Session::SelectionChanged | Session::ShownChanged))
        syncListSelection();
}

// "8 tests downloaded, 3 new, at 14:05", kept until something else is shown there.
void MainWindow::showDownloadStatus() {
    const std::optional<Session::DownloadTally>& d = ctx_.session.lastDownload();
    if (!d)
        return;
    std::string text =
        ctx_.language.text("MESSAGE", d->received == 1 ? kTextDownloadedOne : kTextDownloadedSome);
    const std::string at =
        QDateTime::fromSecsSinceEpoch(d->when).toString(QStringLiteral("HH:mm")).toStdString();
    for (const std::string& value : d->received == 1
                                        ? std::vector<std::string>{std::to_string(d->added), at}
                                        : std::vector<std::string>{std::to_string(d->received),
                                                                   std::to_string(d->added), at}) {
        const std::size_t p = std::min(text.find("%d"), text.find("%s"));
        text = p == std::string::npos ? text + " " + value : text.replace(p, 2, value);
    }
    ShowStatus(QString::fromStdString(text));
}

void MainWindow::showUser() {
    const Session& session = ctx_.session;
    userList_->setCurrentIndex(
        session.hasUser() ? userList_->findText(QString::fromStdString(session.userName())) : -1);
    char id[16] = "";
    if (session.hasUser())
        std::snprintf(id, sizeof id, "%08d", session.userId());
    idValue_->setText(QString::fromLatin1(id));
}

// The list shows the Session's selection; the window never reads it back from the list except
// as the operator's input.
void MainWindow::syncListSelection() {
    QItemSelection wanted;
    for (int row : ctx_.session.selection())
        if (row < list_->rowCount())
            wanted.select(list_->model()->index(row, 0), list_->model()->index(row, 0));
    settingSelection_ = true;
    list_->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    const int shown = ctx_.session.shownIndex();
    if (shown >= 0 && shown < list_->rowCount()) {
        const QModelIndex item = list_->model()->index(shown, 0);
        list_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::NoUpdate);
        list_->scrollTo(item);
    }
    settingSelection_ = false;
}

void MainWindow::fillPanels() {
    const CaseEntry* shown = ctx_.session.shownCase();
    const CaseHeader header = shown ? shown->header : DefaultCaseHeader();
    const CaseResults results = shown ? shown->results : CaseResults{};

    gender_->setCurrentIndex(header.sex >= 0 && header.sex < gender_->count() ? header.sex : -1);
    age_ = header.age;
    height_ = header.height;
    weight_ = header.weight;
    ageEdit_->setText(QString::number(age_));
    heightEdit_->setText(QString::number(height_));
    weightEdit_->setText(QString::number(weight_));
    standard_->setCurrentIndex(
        header.standard >= 1 && header.standard <= standard_->count() ? header.standard - 1 : -1);
    nation_->setCurrentIndex(header.nation >= 0 && header.nation < nation_->count() ? header.nation
                                                                                    : -1);
    // The same evaluation as kx30ctl case: the panel shows numbers computed here, never read back
    // from its own labels.
    const bool gli = ctx_.settings.gli == 1;
    display_ = EvaluateCase(header, results, ctx_.settings.denote, gli, ctx_.session.userIdentity());
    // Without a case the fields stay empty: the zero results behind them are no measurement.
    for (int row = 0; row < kDisplayRowCount; ++row)
        values_[row]->setText(shown ? QString::fromStdString(display_.values[row]) : QString());
    // With GLI two reference sets share the column, so each percent names its own.
    for (int row = 0; row < kPercentRowCount; ++row)
        percents_[row]->setText(!shown ? QString()
                                : gli  ? QString::fromStdString(LabelledPercent(
                                             display_.percents[row], display_.percentSets[row],
                                             header.standard, ctx_.language))
                                       : QString::fromStdString(display_.percents[row]));
    // The value, its unit and its percent are three labels: a screen reader hears them as one,
    // tied to the measure ("FVC 4.24 l, 94 % of predicted").
    const auto access = [this](int id) {
        return QString::fromStdString(ctx_.language.text(kAccessSection, id));
    };
    const auto measured = [this](int row) {
        return (values_[row]->text().trimmed() + ' ' + units_[row]->text().trimmed()).trimmed();
    };
    for (int row = 0; row < kDisplayRowCount; ++row) {
        const QString name = QString::fromLatin1(kDisplayRows[row].name);
        // The number alone: "% of predicted" is in the spoken text; the set's label follows.
        QString percent = row < kPercentRowCount && shown
                              ? QString::fromStdString(display_.percents[row])
                              : QString();
        percent = percent.remove(QLatin1Char('%')).trimmed();
        const QString spoken = values_[row]->text().trimmed().isEmpty() ? QString()
                               : percent.isEmpty()
                                   ? access(kTextMeasuredValueOnly).arg(name, measured(row))
                                   : access(kTextMeasuredValue).arg(name, measured(row), percent) +
                                         (gli ? QStringLiteral(" (%1)").arg(QString::fromStdString(
                                                    PercentSetLabel(display_.percentSets[row],
                                                                    header.standard, ctx_.language)))
                                              : QString());
        values_[row]->setAccessibleName(spoken);
    }
    // The charts are pictures: their description says what they show of the case.
    QStringList charted;
    if (shown) {
        for (int row : {0, 1, 3}) // FVC, FEV1, PEF
            charted << access(kTextMeasuredValueOnly)
                           .arg(QString::fromLatin1(kDisplayRows[row].name), measured(row));
        charted << QString::fromStdString(FieldText(header.dateTime));
    }
    for (QWidget* chart : {static_cast<QWidget*>(volumeTime_), static_cast<QWidget*>(flowVolume_)})
        chart->setAccessibleDescription(charted.join(QStringLiteral(", ")));
    fillReferenceLine();
    // Marks are kept per user in the user database: without both there is nowhere to keep them.
    markTests_->setEnabled(ctx_.users && ctx_.users->isOpen() && ctx_.session.hasUser() && shown);
    loadChartCase();
    if (shown && isVisible())
        list_->setFocus();
    redrawBar();
    PostPanelMessage(this, kRedrawMessage, 0, 0);
}

void MainWindow::fillReferenceLine() {
    for (QLabel* z : zScores_)
        z->clear();
    for (QLabel* lln : lowerLimits_)
        lln->clear();
    referenceLine_.clear();
    referenceNote_.clear();
    const CaseEntry* shown = ctx_.session.shownCase();
    if (ctx_.settings.gli == 1 && shown) {
        std::string line;
        if (const std::optional<GliCaseValues> gli =
                GliForCase(shown->header, shown->results, ctx_.session.userIdentity())) {
            // Rows FVC, FEV1 and FEV1% of the Data panel.
            constexpr GliMeasure kRowMeasures[3] = {kGliFvc, kGliFev1, kGliFev1Fvc};
            const QString llnName =
                QString::fromStdString(ctx_.language.text(kGliTextSection, kTextGliLowerLimit));
            for (int r = 0; r < 3; ++r) {
                // The ratio's limit in percent, as its row shows the ratio.
                const double lln = gli->reference.lln[kRowMeasures[r]];
                lowerLimits_[r]->setText(llnName + ' ' +
                                         (kRowMeasures[r] == kGliFev1Fvc
                                              ? FixedText(lln * 100.0, 0) + '%'
                                              : FixedText(lln, 2)));
                if (const std::optional<double> z = gli->z[kRowMeasures[r]])
                    zScores_[r]->setText("z " + FixedText(*z, 2));
            }
            if (gli->interpretation)
                line = GliInterpretationText(ctx_.language, *gli->interpretation);
            // The case file has no birth date: without the user's, the reference uses the age in
            // whole years.
            referenceNote_ = QString::fromStdString(ctx_.language.text(
                kGliTextSection, GliNoteTextId(shown->header, ctx_.session.userIdentity())));
        }
        const ArchivedTestMarks marks(ctx_.users, ctx_.session.userId());
        const std::optional<SetGrade> day =
            GradeSetOf(ctx_.session.caseFolder(), ctx_.session.cases(),
                       std::size_t(ctx_.session.shownIndex()), &marks);
        if (day) {
            if (!line.empty())
                line += "; ";
            line += SetGradeText(*day, ctx_.language);
        }
        referenceLine_ = QString::fromStdString(line);
    }
    fitReferenceLine();
}

void MainWindow::fitReferenceLine() {
    // Wrapped into the lines the label has room for; when more would follow, the last line ends
    // with "…" and the tooltip holds the whole text.
    QLabel* label = interpretation_;
    const QFontMetrics fm(label->font());
    const int width = std::max(1, label->contentsRect().width());
    const int lines = std::max(1, label->contentsRect().height() / fm.lineSpacing());
    QTextLayout layout(referenceLine_, label->font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QStringList kept;
    bool cut = false;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(width);
        if (static_cast<int>(kept.size()) == lines) {
            cut = true;
            const QString last = kept.takeLast() + ' ' + referenceLine_.mid(row.textStart());
            kept << fm.elidedText(last, Qt::ElideRight, width);
            break;
        }
        kept << referenceLine_.mid(row.textStart(), row.textLength()).trimmed();
    }
    layout.endLayout();
    label->setText(cut ? kept.join('\n') : referenceLine_);
    label->setToolTip(!cut                       ? referenceNote_
                      : referenceNote_.isEmpty() ? referenceLine_
                                                 : referenceLine_ + "\n\n" + referenceNote_);
}

QString MainWindow::caseTooltip(int row) const {
    const CaseList& cases = ctx_.session.cases();
    if (row < 0 || static_cast<std::size_t>(row) >= cases.size())
        return {};
    const CaseEntry& entry = cases[static_cast<std::size_t>(row)];
    const TestQuality quality = AssessCaseEntry(ctx_.session.caseFolder(), entry);
    const TestMark mark = ArchivedTestMarks(ctx_.users, ctx_.session.userId()).MarkOf(entry);
    return QString::fromStdString(QualityTooltip(quality, mark, ctx_.language));
}

QString MainWindow::caseSpoken(int row) const {
    const CaseList& cases = ctx_.session.cases();
    if (row < 0 || static_cast<std::size_t>(row) >= cases.size())
        return {};
    const CaseHeader& h = cases[static_cast<std::size_t>(row)].header;
    QStringList parts{QString::fromStdString(FieldText(h.dateTime)),
                      QString::fromStdString(ctx_.language.text(
                          kAccessSection, h.plausible != 0 ? kTextPlausible : kTextNotPlausible))};
    const QString quality = caseTooltip(row).simplified();
    if (!quality.isEmpty())
        parts << quality;
    return parts.join(QStringLiteral(", "));
}

void MainWindow::rebuildList() {
    settingSelection_ = true;
    list_->reload();
    settingSelection_ = false;
}

// The operator changed the list's selection (click, drag, keys, a click beside the rows). The
// Session takes it, and once the choice is complete the selected case is the one shown.
void MainWindow::onListSelectionChanged() {
    if (settingSelection_)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    ctx_.session.SetSelection(std::move(rows));
    // While a button is held the operator is still choosing (a press on one row released on
    // another); the release finishes the choice.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        selectionPending_ = true;
        return;
    }
    onCaseChosen();
}

void MainWindow::redrawBar() {
    // No case, no bar: an empty red bar would read as a failed test.
    bar_->setVisible(ctx_.session.shownCase() != nullptr);
    bar_->draw(display_.selectedPercent);
}

void MainWindow::redrawCharts(bool volumeTime, bool flowVolume) {
    if (volumeTime)
        volumeTime_->redraw();
    if (flowVolume)
        flowVolume_->redraw();
}

void MainWindow::loadChartCase() {
    const CaseEntry* shown = ctx_.session.shownCase();
    if (!shown) {
        volumeTime_->clearCase();
        flowVolume_->clearCase();
        return;
    }
    const std::vector<CurveSample> samples =
        ReadCurveSamples(ctx_.session.caseFolder(), shown->fileName, shown->results);
    // The overlay follows the header as it is stored now, height and weight included.
    const PredictedValues predicted = predictedFor(shown->header);
    volumeTime_->setCase(shown->header, samples, predicted);
    flowVolume_->setCase(shown->header, samples, predicted);
}

void MainWindow::onDenoteChosen(int entry) {
    // Only a change is stored: picking the entry already shown leaves System.ini alone. Kept in
    // memory even when System.ini cannot be written, and the operator is told.
    if (entry != ctx_.settings.denote &&
        !WriteSettingInt(ctx_.settings, ctx_.paths.settingsFile, "DENOTE", entry))
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextSettingWriteFailed), ErrorCaption());
    ctx_.settings.denote = entry;
    const CaseEntry* shown = ctx_.session.shownCase();
    display_ = shown ? EvaluateCase(shown->header, shown->results, entry, ctx_.settings.gli == 1,
                                      ctx_.session.userIdentity())
                     : EvaluateNoCase(entry);
    redrawBar();
}

void MainWindow::FillUserList() {
    userList_->clear();
    if (ctx_.users && ctx_.users->isOpen())
        for (const std::string& name : ctx_.users->ListUserNames())
            userList_->addItem(QString::fromStdString(name));
    showUser();
}

void MainWindow::onUserChosen(int entry) {
    const std::string name = userList_->itemText(entry).toStdString();
    // The user shown already: nothing to switch, so nothing to ask.
    if (ctx_.session.hasUser() && name == ctx_.session.userName())
        return;
    if (!confirmLeavingCase()) {
        showUser();
        return;
    }
    std::optional<UserAccount> user;
    if (ctx_.users)
        user = ctx_.users->FindUserByName(name);
    // The password dialog may add or change users (its New User button) before it returns: the
    // switch below is made with the row it confirmed, whatever else happened meanwhile.
    const bool confirmed =
        user && (user->passWordFlag == 1 || ctx_.services.ConfirmPassword(*this, *user));
    if (!confirmed) {
        // A database failure has been reported already; the current user stays, and the list
        // shows it again.
        showUser();
        return;
    }
    ctx_.session.SwitchUser(*user);
    // The GLI values of the user's cases take their age from the birth date kept for the user.
    ctx_.session.SetUserIdentity(ctx_.users->FindIdentity(user->id));
}
