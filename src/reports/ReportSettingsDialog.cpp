/*
 * Shows the modal window in which cases are picked for a report, and turns the choice into the
 * session's report selection. The constructor creates the controls, places them, sets their texts
 * and fills the list last, because placing them puts a trial row into the list and takes it out
 * again. Positions, row texts, colours and the verdict on OK come from the functions of
 * ReportSettingsChoices.h; the code here applies them to widgets. Each change of the selection
 * decides whether the bronchodilator box is offered, and onOk reads the list and the boxes, stores
 * the result and accepts.
 */
#include "reports/ReportSettingsDialog.h"

#include "base/AccessibleTexts.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "reports/ReportSettingsChoices.h"
#include "reports/ReportTextIds.h"
#include "reports/StandardSession.h"
#include "session/Session.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace id = ReportSettingsDialogId;

namespace {

constexpr const char* kSection = "RPTSETTING";
constexpr int kTextOk = 132, kTextCancel = 133, kTextTitle = 135, kTextTime = 136,
              kTextFromOld = 174, kTextToOld = 175, kTextTrendOld = 176, kTextTrend = 198,
              kTextFrom = 1134, kTextTo = 1144;

// Rect's right and bottom are exclusive, so width and height carry over directly: {10, 20, 110,
// 50} becomes x 10, y 20, 100 wide and 30 high.
QRect ToQRect(const Rect& r) {
    return {r.left, r.top, r.width(), r.height()};
}

// Red sits in the lowest byte and blue in the third: 0x780000 gives red 0, green 0, blue 120.
QColor ToQColor(Colour c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// ctx_ is a reference, so the context must outlive the dialog. The trend request may be empty.
ReportSettingsDialog::ReportSettingsDialog(const ReportContext& context, QWidget* mainWindow,
                                           TrendRequest requestTrend)
    : QDialog(mainWindow), ctx_(context), requestTrend_(std::move(requestTrend)) {
    setModal(true);
    const DialogUnits u(font());
    // The size has to be fixed before layoutControls, which computes the rectangles from width()
    // and height().
    setFixedSize(u.size(kTemplateWidth, kTemplateHeight));
    buildControls();
    layoutControls();
    applyTexts();
    fillList();
}

ReportSettingsDialog::~ReportSettingsDialog() = default;

void ReportSettingsDialog::buildControls() {
    // The control's number becomes its object name, so findChild reaches the list as "1060".
    const auto named = [](QWidget* w, int controlId) {
        w->setObjectName(QString::number(controlId));
    };
    trend_ = new QCheckBox(this);
    named(trend_, id::Trend);
    fromLabel_ = new QLabel(this);
    named(fromLabel_, id::FromLabel);
    toLabel_ = new QLabel(this);
    named(toLabel_, id::ToLabel);
    fromDate_ = new QLabel(this);
    named(fromDate_, id::FromDate);
    toDate_ = new QLabel(this);
    named(toDate_, id::ToDate);
    // Two date pickers of the dialog that nothing uses: present, hidden and disabled.
    for (int unused : {id::UnusedFromPicker, id::UnusedToPicker}) {
        auto* picker = new QDateEdit(this);
        named(picker, unused);
        picker->setEnabled(false);
        picker->hide();
    }

    list_ = new QTableWidget(0, 1, this);
    named(list_, id::List);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the trend box and the buttons; the arrows move between cases.
    list_->setTabKeyNavigation(false);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The selection stays visible while the focus is elsewhere.
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    list_->setPalette(pal);

    bronchodilator_ = new QCheckBox(this);
    named(bronchodilator_, id::Bronchodilator);
    // Hidden until onSelectionChanged finds two cases of one day.
    bronchodilator_->hide();
    standard_ = new QCheckBox(this);
    named(standard_, id::StandardPage);
    // The standard page is the default where GLI is on, as in kx30ctl report.
    standard_->setChecked(ctx_.settings.gli == 1);

    ok_ = new QPushButton(this);
    named(ok_, id::Ok);
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    named(cancel_, id::Cancel);

    // toggled also fires when code checks the box, so setChecked(true) on a clear box runs the
    // trend request as a click does.
    connect(trend_, &QCheckBox::toggled, this, &ReportSettingsDialog::onTrendToggled);
    // Any double click in the list, on a row or beside the rows, not only one on a cell.
    list_->viewport()->installEventFilter(this);
    // Connected before fillList runs, so the row preselected there already goes through
    // onSelectionChanged.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ReportSettingsDialog::onSelectionChanged);
    connect(ok_, &QPushButton::clicked, this, &ReportSettingsDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportSettingsDialog::layoutControls() {
    const ReportSettingsLayout l = LayoutReportSettings({0, 0, width(), height()});
    trend_->setGeometry(ToQRect(l.trendBox));
    standard_->setGeometry(ToQRect(l.standardBox));
    fromLabel_->setGeometry(ToQRect(l.fromLabel));
    toLabel_->setGeometry(ToQRect(l.toLabel));
    fromDate_->setGeometry(ToQRect(l.fromDate));
    toDate_->setGeometry(ToQRect(l.toDate));
    ok_->setGeometry(ToQRect(l.ok));
    cancel_->setGeometry(ToQRect(l.cancel));
    list_->setGeometry(ToQRect(l.list));

    // Whole rows only: the height measured on a temporary row.
    list_->setRowCount(1);
    list_->setItem(0, 0, new QTableWidgetItem(QStringLiteral("0")));
    const int rowHeight = list_->rowHeight(0);
    const int headerHeight = list_->horizontalHeader()->sizeHint().height();
    // The trial row goes, and its item with it; fillList sets the real number of rows.
    list_->setRowCount(0);
    const int frame = 2 * list_->frameWidth();
    // The frame is taken off before the rounding and added back after it, because
    // WholeRowListHeight counts only header and rows. With a list 202 high, a frame of 2, a header
    // of 20 and rows of 24: (200 − 40) / 24 gives 6 rows, 6 · 24 + 40 = 184, and the list becomes
    // 186 high.
    const int height = WholeRowListHeight(list_->height() - frame, headerHeight, rowHeight) + frame;
    list_->setFixedHeight(height);
    // QRect's bottom() is the last row of pixels inside, so 1 is added for the exclusive edge.
    // This must follow setFixedHeight, or the box would be placed by the uncut height.
    const Rect box = BronchodilatorBoxRect(l, list_->geometry().bottom() + 1);
    bronchodilator_->setGeometry(ToQRect(box));
}

void ReportSettingsDialog::applyTexts() {
    const auto text = [this](int textId) {
        return QString::fromStdString(ctx_.language.text(kSection, textId));
    };
    setWindowTitle(text(kTextTitle));
    // The older texts go first and are then replaced, so a language file with only them works.
    trend_->setText(text(kTextTrendOld));
    trend_->setText(text(kTextTrend));
    fromLabel_->setText(text(kTextFromOld));
    fromLabel_->setText(text(kTextFrom));
    toLabel_->setText(text(kTextToOld));
    toLabel_->setText(text(kTextTo));
    list_->setHorizontalHeaderLabels({text(kTextTime)});
    // The dates are read-only texts, named by their labels all the same.
    LabelField(fromLabel_, fromDate_);
    LabelField(toLabel_, toDate_);
    NameField(list_, QString::fromStdString(ctx_.language.text(kAccessSection, kTextTestList)));
    bronchodilator_->setText(
        QString::fromStdString(ctx_.language.text(kSection, kTextReportSettingBronchodilator)));
    standard_->setText(text(kTextReportSettingStandard));
    ok_->setText(text(kTextOk));
    cancel_->setText(text(kTextCancel));
    AssignMnemonics(this, {ok_, cancel_}); // Enter and Escape press those
}

// Row i shows case i, so a row number serves as an index into the session's cases.
// onSelectionChanged and onOk depend on that; sorting the table would break it.
void ReportSettingsDialog::fillList() {
    const CaseList& cases = ctx_.session.cases();
    const std::vector<std::string> rows = ReportRowTexts(cases);
    list_->setRowCount(int(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(QString::fromStdString(rows[i]));
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(ToQColor(ReportRowColour(cases[i].header)));
        // The table takes ownership of the item.
        list_->setItem(int(i), 0, item);
    }
    const ReportDateTexts dates = ReportCaseDates(cases);
    fromDate_->setText(QString::fromStdString(dates.from));
    toDate_->setText(QString::fromStdString(dates.to));

    const int row = PreselectedReportRow(cases, ctx_.session.CurrentCaseIndex());
    // With -1 no row starts selected, and OK is then refused unless a row is chosen or the trend
    // box is checked.
    if (row >= 0) {
        list_->selectRow(row);
        // NoUpdate moves the current cell, where the arrow keys start, without changing the
        // selection just made.
        list_->setCurrentCell(row, 0, QItemSelectionModel::NoUpdate);
        list_->scrollToItem(list_->item(row, 0));
    }
}

// Replaces the case dates that fillList wrote. They stay replaced when the trend box is cleared,
// since onTrendToggled acts only on checking.
void ReportSettingsDialog::SetTrendDateRange(const std::string& firstDay,
                                             const std::string& lastDay) {
    fromDate_->setText(QString::fromStdString(firstDay));
    toDate_->setText(QString::fromStdString(lastDay));
}

void ReportSettingsDialog::onTrendToggled(bool checked) {
    // Calling an empty std::function would throw, hence the test. The request receives this dialog
    // so that it can call SetTrendDateRange.
    if (checked && requestTrend_)
        requestTrend_(*this);
}

void ReportSettingsDialog::onSelectionChanged() {
    const bool offered = OffersBronchodilator(ctx_.session.cases(), selectedRows());
    // Cleared as well as hidden, so an earlier tick does not reappear when another pair of one day
    // is chosen.
    if (!offered)
        bronchodilator_->setChecked(false);
    bronchodilator_->setVisible(offered);
}

bool ReportSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Mouse events of an item view arrive at its viewport, not at the list itself.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick)
        onDoubleClick(); // posted, so the list takes the click's selection first
    return QDialog::eventFilter(watched, event);
}

void ReportSettingsDialog::onDoubleClick() {
    // As posted OK and Cancel: the report opens; when OK is refused, Cancel closes the dialog.
    QMetaObject::invokeMethod(this, &ReportSettingsDialog::onOk, Qt::QueuedConnection);
    // Queued to the same object after onOk, so onOk starts first. An accepted dialog is hidden by
    // then and the visibility test skips the reject.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                reject();
        },
        Qt::QueuedConnection);
}

std::vector<int> ReportSettingsDialog::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The rows come in the selection model's order, which need not be ascending;
    // ConfirmReportSettings takes them in any order.
    return rows;
}

void ReportSettingsDialog::onOk() {
    // A queued call can arrive after the dialog has closed; it must not store a selection then.
    if (!isVisible())
        return;
    const std::optional<ReportSelection> selection =
        ConfirmReportSettings(selectedRows(), list_->rowCount(), trend_->isChecked(),
                              bronchodilator_->isVisibleTo(this) && bronchodilator_->isChecked());
    // On refusal the session keeps its former selection and the dialog stays open.
    if (!selection) {
        ctx_.prompter.inform(UiText::Of("MESSAGE", kTextNoSelection),
                             UiText::Of("CASE", kTextAppTitle));
        return;
    }
    // The whole selection is copied first and the style set after it; the other way round the copy
    // would overwrite the style.
    ctx_.session.reportSelection() = *selection;
    ctx_.session.reportSelection().style =
        standard_->isChecked() ? ReportStyle::Standard : ReportStyle::Classic;
    // Comes last, so the selection is complete when the accepted signal goes out.
    accept();
}
