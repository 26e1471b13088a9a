// The main window's controls, layout, texts, posted messages and keyboard rules. The case list
// and panels are in MainWindowCases.cpp, the edit rules with Save and Delete in
// MainWindowEdits.cpp, the commands in MainWindowCommands.cpp.
#include "app/MainWindow.h"

#include "app/CaseListView.h"
#include "app/EvaluationBarView.h"
#include "app/MainWindowEvents.h"
#include "app/MainWindowServices.h"
#include "app/MainWindowTexts.h"
#include "base/AccessibleTexts.h"
#include "base/AppPaths.h"
#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "base/SystemSettings.h"
#include "canvas/PainterCanvas.h"
#include "cases/TestMarkDialog.h"
#include "charts/CurveChartView.h"
#include "eval/DisplayValues.h"
#include "eval/PredictedValues.h"
#include "session/Session.h"
#include "users/UserDatabase.h"
#include "widgets/AccessibleNames.h"
#include "widgets/PictureButton.h"
#include "widgets/RefillingComboBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr int kButtonIds[8] = {
    MainWindowId::Quit, MainWindowId::Print,   MainWindowId::Transfer,   MainWindowId::Delete,
    MainWindowId::Save, MainWindowId::Setting, MainWindowId::TrendCurve, MainWindowId::User};
constexpr const char* kButtonIcons[8] = {"quit", "print",   "transfer", "delete",
                                         "save", "setting", "trend",    "user"};
// The mnemonic letter of each button (Alt + letter), in the same order.
constexpr char kButtonKeys[8] = {'Q', 'P', 'T', 'D', 'S', 'G', 'R', 'U'};

// Enter on these buttons presses them; on any other control it moves on.
constexpr int kEnterPressesButton[] = {MainWindowId::Setting, MainWindowId::Save,
                                       MainWindowId::Delete,  MainWindowId::Transfer,
                                       MainWindowId::Print,   MainWindowId::Quit};

QString Id(int id) {
    return QString::number(id);
}

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}
} // namespace

// Colours the case list's items from their own case headers, except while a deletion shrinks
// the arrays.
class CaseListDelegate : public QStyledItemDelegate {
public:
    CaseListDelegate(const MainWindow& panel, QObject* parent)
        : QStyledItemDelegate(parent), panel_(panel) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        QColor colour(0x00, 0x00, 0x78); // 0x780000
        const auto row = static_cast<std::size_t>(index.row());
        const CaseList& cases = panel_.ctx_.session.cases();
        if (panel_.listColoursActive() && row < cases.size() && cases[row].header.plausible == 0)
            colour = QColor(0xFF, 0x00, 0x00);
        option->palette.setColor(QPalette::Text, colour);
    }

private:
    const MainWindow& panel_;
};

MainWindow::MainWindow(const MainWindowContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName("102");
    setWindowIcon(KitIcon("kx30"));
    // The About entry, where a toolkit without a system menu offers it: the window's own
    // context menu.
    const std::string aboutText(LanguageTable::BuiltInText(kTextAbout));
    if (!aboutText.empty()) {
        auto* about = new QAction(QString::fromStdString(aboutText), this);
        connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());

    buildControls();
    fillStandardList();
    FillUserList();
    ApplyTexts();
    // A DENOTE outside the list's entries selects none, and the bar shows one segment.
    denote_->setCurrentIndex(ctx_.settings.denote >= 0 && ctx_.settings.denote < denote_->count()
                                 ? ctx_.settings.denote
                                 : -1);
    rebuildList();
    fillPanels();
    syncListSelection();
    if (!ctx_.session.shownCase())
        nation_->setCurrentIndex(0);
    sessionObserver_ =
        ctx_.session.Subscribe([this](unsigned changes) { onSessionChanged(changes); });
    layoutControls();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    ctx_.session.Unsubscribe(sessionObserver_);
}

void MainWindow::buildControls() {
    namespace id = MainWindowId;
    auto label = [](QWidget* parent, int id) {
        auto* l = new QLabel(parent);
        if (id)
            l->setObjectName(Id(id));
        return l;
    };
    auto combo = [](QWidget* parent, int id) {
        auto* c = new QComboBox(parent);
        c->setObjectName(Id(id));
        return c;
    };
    auto number = [](QWidget* parent, int id) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(Id(id));
        // Digits only, as a number edit takes them; the range is checked when the value is read.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
        return e;
    };

    list_ = new CaseListView([this]() -> const CaseList& { return ctx_.session.cases(); }, this);
    list_->setSpokenText([this](int row) { return caseSpoken(row); });
    list_->setObjectName(Id(id::CaseList));
    list_->horizontalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->verticalHeader()->setDefaultSectionSize(std::max(18, list_->fontMetrics().height() + 4));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control (the arrows move between cases), so that the
    // patient fields and the buttons stay reachable from the keyboard.
    list_->setTabKeyNavigation(false);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setIconSize(QSize(16, 16));
    list_->setItemDelegate(new CaseListDelegate(*this, list_));
    connect(list_, &QTableView::clicked, this, [this] { onCaseChosen(); });
    exportCsv_ = new QAction(list_);
    connect(exportCsv_, &QAction::triggered, this, &MainWindow::onExportCsv);
    list_->addAction(exportCsv_);
    exportFhir_ = new QAction(list_);
    connect(exportFhir_, &QAction::triggered, this, &MainWindow::onExportFhir);
    list_->addAction(exportFhir_);
    sendHl7_ = new QAction(list_);
    connect(sendHl7_, &QAction::triggered, this, &MainWindow::onSendHl7);
    list_->addAction(sendHl7_);
    markTests_ = new QAction(list_);
    markTests_->setObjectName("markTests");
    connect(markTests_, &QAction::triggered, this, &MainWindow::onMarkTests);
    list_->addAction(markTests_);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { onListSelectionChanged(); });

    patientBox_ = new QGroupBox(this);
    patientBox_->setObjectName(Id(id::PatientPanel));
    // The panels' values in the charts' face, where "l" and "1" differ.
    patientBox_->setFont(InTextFace(font()));
    idLabel_ = label(patientBox_, id::IdLabel);
    idValue_ = label(patientBox_, id::IdValue);
    userLabel_ = label(patientBox_, id::UserLabel);
    auto* users = new RefillingComboBox(patientBox_);
    users->setObjectName(Id(id::UserList));
    // Users added meanwhile (kx30ctl writes the same database) are there when the list opens.
    users->setRefill([this] { FillUserList(); });
    userList_ = users;
    connect(userList_, &QComboBox::activated, this, &MainWindow::onUserChosen);
    genderLabel_ = label(patientBox_, id::GenderLabel);
    gender_ = combo(patientBox_, id::GenderList);
    ageLabel_ = label(patientBox_, id::AgeLabel);
    ageEdit_ = number(patientBox_, id::AgeEdit);
    heightLabel_ = label(patientBox_, id::HeightLabel);
    heightEdit_ = number(patientBox_, id::HeightEdit);
    heightUnit_ = label(patientBox_, id::HeightUnit);
    weightLabel_ = label(patientBox_, id::WeightLabel);
    weightEdit_ = number(patientBox_, id::WeightEdit);
    weightUnit_ = label(patientBox_, id::WeightUnit);
    standardLabel_ = label(patientBox_, id::StandardLabel);
    standard_ = combo(patientBox_, id::StandardList);
    nationLabel_ = label(patientBox_, id::NationLabel);
    nation_ = combo(patientBox_, id::NationList);
    other_ = new PictureButton(QString(), patientBox_);
    other_->setObjectName(Id(id::Other));
    other_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(other_, &QToolButton::clicked, this, &MainWindow::onOther);

    dataBox_ = new QGroupBox(this);
    dataBox_->setObjectName(Id(id::DataPanel));
    dataBox_->setFont(InTextFace(font()));
    for (int r = 0; r < kDisplayRowCount; ++r) {
        const QString name = QString::fromLatin1(kDisplayRows[r].name);
        dataLabels_[r] = label(dataBox_, 0);
        dataLabels_[r]->setText(name);
        values_[r] = label(dataBox_, 0);
        values_[r]->setObjectName("value" + name);
        values_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        units_[r] = label(dataBox_, 0);
        if (r < kPercentRowCount) {
            percents_[r] = label(dataBox_, 0);
            percents_[r]->setObjectName("percent" + name);
            percents_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            percents_[r]->setFrameShape(QFrame::StyledPanel);
        }
    }
    for (int r = 0; r < 3; ++r) {
        zScores_[r] = label(dataBox_, 0);
        zScores_[r]->setObjectName("zscore" + QString::fromLatin1(kDisplayRows[r].name));
        zScores_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lowerLimits_[r] = label(dataBox_, 0);
        lowerLimits_[r]->setObjectName("lln" + QString::fromLatin1(kDisplayRows[r].name));
        lowerLimits_[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    interpretation_ = label(dataBox_, 0);
    interpretation_->setObjectName("interpretation");
    interpretation_->setWordWrap(true);
    interpretation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = new EvaluationBarView(dataBox_);
    bar_->setObjectName(Id(id::Bar));
    denote_ = combo(dataBox_, id::DenoteList);
    for (std::string_view entry : kDenoteNames)
        denote_->addItem(QString::fromLatin1(entry));
    connect(denote_, &QComboBox::activated, this, &MainWindow::onDenoteChosen);

    auto chart = [this](CurveChartKind kind) {
        auto* view = new CurveChartView(kind, ctx_.settings, ctx_.session.chartState(kind), this);
        view->setObjectName(Id(static_cast<int>(kind)));
        // A drag has redrawn the chart; the bar is redrawn after it, as for any chart redraw.
        connect(view, &CurveChartView::axisDragged, this, [this](CurveChartKind k) {
            const bool volumeTime = k == CurveChartKind::VolumeTime;
            PostPanelMessage(this, kRedrawMessage, volumeTime ? 1 : 0, volumeTime ? 0 : 1);
        });
        return view;
    };
    volumeTime_ = chart(CurveChartKind::VolumeTime);
    flowVolume_ = chart(CurveChartKind::FlowVolume);

    for (int k = 0; k < 8; ++k) {
        auto* b = new PictureButton(kButtonIcons[k], this);
        b->setObjectName(Id(kButtonIds[k]));
        buttons_[k] = b;
    }
    connect(buttons_[0], &QToolButton::clicked, this, &MainWindow::onQuit);
    connect(buttons_[1], &QToolButton::clicked, this, &MainWindow::onPrint);
    connect(buttons_[2], &QToolButton::clicked, this, &MainWindow::onTransfer);
    connect(buttons_[3], &QToolButton::clicked, this, &MainWindow::onDelete);
    connect(buttons_[4], &QToolButton::clicked, this, &MainWindow::onSave);
    connect(buttons_[5], &QToolButton::clicked, this, &MainWindow::onSetting);
    connect(buttons_[6], &QToolButton::clicked, this, &MainWindow::onTrendCurve);
    connect(buttons_[7], &QToolButton::clicked, this, &MainWindow::onUser);

    status_ = new QLabel(this);
    status_->setObjectName("statusLine");
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusTimer_ = new QTimer(this);
    statusTimer_->setSingleShot(true);
    connect(statusTimer_, &QTimer::timeout, this, [this] { ShowStatus(QString()); });

    // The usual keys of a desktop program; Delete only where it cannot mean a character.
    auto key = [this](QKeySequence sequence, QWidget* owner, Qt::ShortcutContext context,
                      void (MainWindow::*action)()) {
        auto* shortcut = new QShortcut(sequence, owner);
        shortcut->setContext(context);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence::Delete, list_, Qt::WidgetWithChildrenShortcut, &MainWindow::onDelete);
    key(QKeySequence(Qt::CTRL | Qt::Key_S), this, Qt::WindowShortcut, &MainWindow::onSave);
    key(QKeySequence(Qt::CTRL | Qt::Key_P), this, Qt::WindowShortcut, &MainWindow::onPrint);
    key(QKeySequence(Qt::CTRL | Qt::Key_Q), this, Qt::WindowShortcut, &MainWindow::onQuit);
    key(QKeySequence(Qt::Key_F1), this, Qt::WindowShortcut, &MainWindow::ShowHelp);

    // Tab follows the panels from top to bottom, then the buttons from left to right.
    QWidget* order[] = {list_,       userList_,   gender_,     ageEdit_,    heightEdit_,
                        weightEdit_, standard_,   nation_,     other_,      denote_,
                        buttons_[7], buttons_[6], buttons_[5], buttons_[4], buttons_[3],
                        buttons_[2], buttons_[1], buttons_[0]};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void MainWindow::layoutControls() {
    const int frame = list_->frameWidth();
    layout_ = ComputeMainWindowLayout(width(), height(),
                                      list_->verticalHeader()->defaultSectionSize(), frame);
    list_->setGeometry(layout_.caseList);
    patientBox_->setGeometry(layout_.patientPanel);
    dataBox_->setGeometry(layout_.dataPanel);
    volumeTime_->setGeometry(layout_.volumeTimeChart);
    flowVolume_->setGeometry(layout_.flowVolumeChart);
    for (int k = 0; k < 8; ++k)
        buttons_[k]->setGeometry(layout_.buttons[k]);
    matchButtonCaptions();
    status_->setGeometry(layout_.statusLine);
    fitStatusLine();

    const int title = fontMetrics().height();
    const PanelRows p = ComputePanelRows(QRect(QPoint(), layout_.patientPanel.size()), 9, title);
    const std::pair<QLabel*, QWidget*> rows[] = {
        {idLabel_, idValue_},        {userLabel_, userList_},     {genderLabel_, gender_},
        {ageLabel_, ageEdit_},       {heightLabel_, heightEdit_}, {weightLabel_, weightEdit_},
        {standardLabel_, standard_}, {nationLabel_, nation_}};
    for (int r = 0; r < 8; ++r) {
        rows[r].first->setGeometry(p.row(r, 0, 5));
        rows[r].second->setGeometry(p.row(r, 5, 5));
    }
    heightUnit_->setGeometry(p.row(4, 10, 2));
    weightUnit_->setGeometry(p.row(5, 10, 2));
    other_->setGeometry(p.row(8, 7, 3));

    // With the GLI setting the values, units and percent cells close up to give room to the lower
    // limit of normal and the z-score beside them, and a tenth row under the DENOTE list holds
    // the interpretation and the day's grade.
    const bool gli = ctx_.settings.gli == 1;
    const PanelRows d =
        ComputePanelRows(QRect(QPoint(), layout_.dataPanel.size()), gli ? 10 : 9, title);
    // With GLI six cells share a row: they are placed in 48ths of the width, the percent with
    // room for its set's label ("86% GLI", "93% ERS").
    for (int r = 0; r < 7; ++r) {
        if (gli) {
            dataLabels_[r]->setGeometry(d.cellOf(r, 0, 10, 48));
            values_[r]->setGeometry(d.cellOf(r, 10, 6, 48));
            units_[r]->setGeometry(d.cellOf(r, 16, 3, 48));
        } else {
            dataLabels_[r]->setGeometry(d.row(r, 0, 3));
            values_[r]->setGeometry(d.row(r, 3, 3));
            units_[r]->setGeometry(d.row(r, 6, 2));
        }
        if (r < static_cast<int>(percents_.size()))
            percents_[r]->setGeometry(gli ? d.cellOf(r, 19, 11, 48) : d.row(r, 8, 3));
        if (r < static_cast<int>(zScores_.size())) {
            lowerLimits_[r]->setGeometry(d.cellOf(r, 30, 10, 48));
            lowerLimits_[r]->setVisible(gli);
            zScores_[r]->setGeometry(d.cellOf(r, 40, 8, 48));
            zScores_[r]->setVisible(gli);
        }
    }
    bar_->setGeometry(d.row(7, 0, 12).adjusted(0, 0, 4, 0));
    denote_->setGeometry(d.row(8, 0, 5));
    // Two lines of text, down to the panel's bottom edge.
    QRect line = d.row(9, 0, 12);
    line.setBottom(std::max(line.bottom(), layout_.dataPanel.height() - d.left / 2 - 1));
    interpretation_->setGeometry(line);
    interpretation_->setVisible(gli);
    fitReferenceLine();
}

// The row's captions in one size: the one the longest caption fits, so that no button's text is
// smaller than the others'.
void MainWindow::matchButtonCaptions() {
    qreal size = 0;
    for (PictureButton* b : buttons_)
        size = size > 0 ? std::min(size, b->fittingPointSize()) : b->fittingPointSize();
    for (PictureButton* b : buttons_)
        b->setPointSizeCeiling(size);
}

void MainWindow::ShowStatus(const QString& text, int milliseconds) {
    statusText_ = text;
    statusUser_ = ctx_.session.userId();
    statusLanguage_ = ctx_.language.languageFile();
    fitStatusLine();
    if (milliseconds > 0)
        statusTimer_->start(milliseconds);
    else
        statusTimer_->stop();
}

void MainWindow::fitStatusLine() {
    status_->setText(status_->fontMetrics().elidedText(statusText_, Qt::ElideMiddle,
                                                       std::max(0, status_->width())));
    status_->setToolTip(status_->text() == statusText_ ? QString() : statusText_);
}

void MainWindow::resizeEvent(QResizeEvent*) {
    layoutControls();
}

QString MainWindow::caseText(int id) const {
    return QString::fromStdString(ctx_.language.text("CASE", id));
}

void MainWindow::refillKeepingSelection(QComboBox* box, const std::vector<std::string>& entries) {
    const int keep = box->currentIndex();
    box->clear();
    for (const auto& e : entries)
        box->addItem(QString::fromStdString(e));
    box->setCurrentIndex(keep < box->count() ? keep : -1);
}

void MainWindow::ApplyTexts() {
    const auto& t = ctx_.language;
    // A status text stays in the language it was shown in: another language clears it.
    if (ctx_.language.languageFile() != statusLanguage_ && status_)
        ShowStatus(QString());
    setWindowTitle(caseText(kTextProductName));
    patientBox_->setTitle(caseText(kTextPatientPanel));
    idLabel_->setText(caseText(kTextIdLabel));
    userLabel_->setText(caseText(kTextUserLabel));
    genderLabel_->setText(caseText(kTextGenderLabel));
    ageLabel_->setText(caseText(kTextAgeLabel));
    heightLabel_->setText(caseText(kTextHeightLabel));
    weightLabel_->setText(caseText(kTextWeightLabel));
    standardLabel_->setText(caseText(kTextStandardLabel));
    nationLabel_->setText(caseText(kTextNationLabel));
    heightUnit_->setText(caseText(kTextHeightUnit));
    weightUnit_->setText(caseText(kTextWeightUnit));
    // Each field is its label's buddy and is named by it, so that a screen reader says "Age",
    // not the group's title or a list's current value.
    const std::pair<QLabel*, QWidget*> labelled[] = {
        {userLabel_, userList_},     {genderLabel_, gender_},     {ageLabel_, ageEdit_},
        {heightLabel_, heightEdit_}, {weightLabel_, weightEdit_}, {standardLabel_, standard_},
        {nationLabel_, nation_},     {idLabel_, idValue_}};
    // Alt with the letter moves to the field; the letters leave the buttons' ones free.
    const std::pair<QLabel*, char> keys[] = {
        {userLabel_, 'M'},   {genderLabel_, 'E'},   {ageLabel_, 'A'},   {heightLabel_, 'H'},
        {weightLabel_, 'W'}, {standardLabel_, 'N'}, {nationLabel_, 'I'}};
    for (const auto& [label, key] : keys)
        label->setText(WithMnemonic(label->text(), key));
    for (const auto& [label, field] : labelled)
        LabelField(label, field);
    // The lists without a label of their own, named by what they hold.
    list_->setAccessibleName(QString::fromStdString(t.text(kAccessSection, kTextTestList)));
    denote_->setAccessibleName(QString::fromStdString(t.text(kAccessSection, kTextDenoteList)));
    bar_->setAccessibleName(QString::fromStdString(t.text(kAccessSection, kTextEvaluation)));
    other_->setTexts(WithMnemonic(caseText(kTextOther), 'O'), caseText(kTextOther));
    dataBox_->setTitle(caseText(kTextDataPanel));
    for (int r = 0; r < kDisplayRowCount; ++r)
        units_[r]->setText(kDisplayRows[r].unitTextId ? caseText(kDisplayRows[r].unitTextId)
                                                      : QString());
    for (int k = 0; k < 8; ++k)
        buttons_[k]->setTexts(WithMnemonic(caseText(kButtonTexts[k]), kButtonKeys[k]),
                              QString::fromStdString(t.text("MESSAGE", kButtonTips[k])));
    matchButtonCaptions();
    other_->setToolTip(QString::fromStdString(t.text("MESSAGE", kTextOtherTip)));
    exportCsv_->setText(QString::fromStdString(t.text("MESSAGE", kTextExportCsv)));
    exportFhir_->setText(QString::fromStdString(t.text("MESSAGE", kTextExportFhir)));
    sendHl7_->setText(QString::fromStdString(t.text("MESSAGE", kTextSendHl7)));
    markTests_->setText(caseText(kTextMarkTestsAction));
    volumeTime_->setToolTip(QString::fromStdString(t.text("MESSAGE", kTextVolumeTimeTip)));
    flowVolume_->setToolTip(QString::fromStdString(t.text("MESSAGE", kTextFlowVolumeTip)));
    // Named by the tip's words before its colon ("Volume-time curve"); the case's values are the
    // description.
    for (QWidget* chart : {static_cast<QWidget*>(volumeTime_), static_cast<QWidget*>(flowVolume_)})
        chart->setAccessibleName(
            chart->toolTip().section(QChar(':'), 0, 0).section(QChar(0xFF1A), 0, 0));
    ctx_.services.TextsApplied(*this);
    // Entry = stored sex value: 0 female, 1 male.
    refillKeepingSelection(gender_, {t.text("CASE", kTextFemale), t.text("CASE", kTextMale)});
    std::vector<std::string> nations;
    for (int id = kTextFirstNation; id <= kTextLastNation; ++id)
        nations.push_back(t.text("CASE", id));
    refillKeepingSelection(nation_, nations);
    standard_->setItemText(kStandardListNames.size(), caseText(kTextStandardDevice));
    fillReferenceLine();
}

void MainWindow::fillStandardList() {
    for (std::string_view entry : kStandardListNames)
        standard_->addItem(QString::fromLatin1(entry));
    // The device's own set (standard 4), which cases downloaded from the device carry.
    standard_->addItem(caseText(kTextStandardDevice));
}

PictureButton* MainWindow::button(int id) const {
    for (int k = 0; k < 8; ++k)
        if (kButtonIds[k] == id)
            return buttons_[k];
    return id == MainWindowId::Other ? other_ : nullptr;
}

bool MainWindow::event(QEvent* e) {
    if (e->type() == kRedrawMessage) {
        const auto* m = static_cast<PanelMessage*>(e);
        if (m->wParam != 0 && m->lParam != 0)
            return true;
        const bool both = m->wParam == 0 && m->lParam == 0;
        redrawCharts(both || m->wParam != 0, both || m->lParam != 0);
        redrawBar();
        if (both) {
            ApplyTexts();
            // The GLI setting may have changed: its cells come and go at once.
            layoutControls();
            fillReferenceLine();
        }
        return true;
    }
    if (e->type() == kRedrawBarMessage) {
        redrawBar();
        return true;
    }
    if (e->type() == kNumberFieldLeftMessage) {
        // A range message shown since this was posted has already spoken for these values.
        if (static_cast<PanelMessage*>(e)->lParam == rangeReports_)
            onNumberFieldLeft();
        return true;
    }
    return QWidget::event(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
    if (closing_ && IsOperatorInput(e->type())) {
        // The window is on its way out: a click or key now would open a dialog or a download
        // whose event loop the closing window would cut short.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w)))
            return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && selectionPending_ &&
        watched == list_->viewport())
        onCaseChosen();
    if (e->type() == QEvent::ToolTip && watched == list_->viewport()) {
        // Worked out for the row under the pointer only: it reads that case's curve.
        const auto* help = static_cast<QHelpEvent*>(e);
        const int row = list_->rowAt(help->pos().y());
        const QString tip = row >= 0 ? caseTooltip(row) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, list_->viewport());
        return true;
    }
    if (e->type() == QEvent::FocusOut &&
        (watched == ageEdit_ || watched == heightEdit_ || watched == weightEdit_)) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Focus taken by a message box or a popup is not the operator leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            PostPanelMessage(this, kNumberFieldLeftMessage, watched->objectName().toInt(),
                             rangeReports_);
        return false;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
        return rewriteKey(watched, e);
    return false;
}

// Enter moves on: down the case list, presses a command button, else to the next control.
// Alt+Ctrl+C shows the About box.
bool MainWindow::rewriteKey(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool onList = w == list_ || w == list_->viewport();
    if (k->key() == Qt::Key_C && (k->modifiers() & Qt::AltModifier) &&
        (k->modifiers() & Qt::ControlModifier)) {
        if (e->type() == QEvent::KeyPress)
            ShowAbout();
        return true;
    }
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
        return false;
    int key = Qt::Key_Tab;
    QString text = "\t";
    if (onList) {
        key = Qt::Key_Down;
        text.clear();
    } else {
        for (int id : kEnterPressesButton)
            if (w == button(id)) {
                key = Qt::Key_Space;
                text = " ";
            }
    }
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    QKeyEvent rewritten(e->type(), key, mods, text, k->isAutoRepeat());
    QCoreApplication::sendEvent(w, &rewritten);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (closing_) {
        e->accept();
        return;
    }
    if (!confirmLeavingCase()) {
        e->ignore();
        return;
    }
    // The window fades out over half a second, then closes for good.
    e->ignore();
    closing_ = true;
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(500);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] { close(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
