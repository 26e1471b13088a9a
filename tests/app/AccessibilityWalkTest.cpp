// What a screen reader finds in every window and dialog, in English and in Chinese: the tree of
// QAccessible interfaces is walked (each page of a tab widget in turn) and every control must
// have a name, every label that names a field (its text ends in a colon) must be that field's
// buddy so that the field is labelled by it, a field without such a label must carry a name of
// its own, and no list or field may be named by its value.
#include "EveryWindow.h"
#include "PdfReadBack.h"
#include "app/ApplicationSetup.h"
#include "app/CaseListView.h"
#include "charts/TrendChartView.h"
#include "reports/PreviewPane.h"
#include "reports/ReportPdfExport.h"
#include "widgets/PictureButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace everywindow;

namespace {

bool IsControl(QAccessible::Role r) {
    switch (r) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::ProgressBar:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// Fields hold a value a user reads or sets; a screen reader names them by their label.
bool IsField(QAccessible::Role r) {
    switch (r) {
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

QString Describe(QAccessibleInterface* a) {
    QObject* o = a->object();
    const QString cls = o ? QString::fromLatin1(o->metaObject()->className()) : QString("?");
    const QString name = o ? o->objectName() : QString();
    return QString("%1 %2 \"%3\"").arg(cls, name, a->text(QAccessible::Name));
}

// The value a field shows, which must not be its name.
QString ShownValue(QAccessibleInterface* a) {
    if (auto* box = qobject_cast<QComboBox*>(a->object()))
        return box->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(a->object()))
        return edit->text();
    if (auto* view = qobject_cast<QAbstractItemView*>(a->object()))
        return view->currentIndex().data().toString();
    return a->text(QAccessible::Value);
}

bool LabelledByLabel(QAccessibleInterface* a) {
    for (const auto& [other, relation] : a->relations(QAccessible::Label))
        if (other && !other->text(QAccessible::Name).isEmpty())
            return true;
    return false;
}

void Walk(QAccessibleInterface* a, QStringList& faults, int& controls) {
    if (!a || a->state().invisible)
        return;
    const QAccessible::Role role = a->role();
    if (IsControl(role)) {
        ++controls;
        const QString name = a->text(QAccessible::Name).trimmed();
        if (name.isEmpty())
            faults << "unnamed: " + Describe(a);
        if (IsField(role)) {
            const QString value = ShownValue(a).trimmed();
            if (!value.isEmpty() && value == name)
                faults << "named by its value: " + Describe(a);
            QWidget* w = qobject_cast<QWidget*>(a->object());
            if (!LabelledByLabel(a) && w && w->accessibleName().isEmpty())
                faults << "neither labelled nor named: " + Describe(a);
        }
        // The cells of a list are its content, not controls of the window.
        if (role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree)
            return;
    }
    for (int i = 0; i < a->childCount(); ++i)
        Walk(a->child(i), faults, controls);
}

// A visible label that names a field ("Age:") must be the buddy of that field and carry a
// mnemonic, as every check box and radio button must.
void CheckLabels(QWidget& window, QStringList& faults) {
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if ((qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) &&
            b->isVisibleTo(&window) && !b->text().isEmpty() && !b->text().contains('&'))
            faults << QString("%1 without a mnemonic: \"%2\"")
                          .arg(b->metaObject()->className(), b->text());
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window))
            continue;
        const QString text = label->text().trimmed();
        if ((text.endsWith(':') || text.endsWith(QChar(0xFF1A))) && !label->buddy())
            faults << QString("label without a buddy: \"%1\"").arg(text);
        // A field the keyboard reaches is reached by Alt and its label's letter too.
        if (label->buddy() && (label->buddy()->focusPolicy() & Qt::TabFocus) &&
            !label->text().contains('&'))
            faults << QString("label without a mnemonic: \"%1\"").arg(text);
    }
}

QStringList WindowFaults(QWidget& window, int& controls) {
    QStringList faults;
    const auto walkOnce = [&] {
        QCoreApplication::processEvents();
        QStringList found;
        int count = 0;
        Walk(QAccessible::queryAccessibleInterface(&window), found, count);
        CheckLabels(window, found);
        controls += count;
        for (const QString& f : found)
            if (!faults.contains(f))
                faults << f;
    };
    const QList<QTabWidget*> tabs = window.findChildren<QTabWidget*>();
    if (tabs.isEmpty())
        walkOnce();
    for (QTabWidget* t : tabs)
        for (int page = 0; page < t->count(); ++page) {
            t->setCurrentIndex(page);
            walkOnce();
        }
    return faults;
}

} // namespace

class AccessibilityWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qApp); } // the program's faces and accessibility
    void everyControlIsNamedByItsLabel_data();
    void everyControlIsNamedByItsLabel();
    void resultsAreSpokenWithTheirMeasures();
    void trendSpeaksInDaysUnitsAndZones();
    void previewSpeaksThePagesText();
};

// The preview's pane is named by the page in view and describes it with the report's texts in
// the order drawn: every word the PDF of the same report holds on that page.
void AccessibilityWalkTest::previewSpeaksThePagesText() {
    World w("English");
    const std::vector<NamedDialog> windows = AllWindows();
    const auto preview = std::find_if(windows.begin(), windows.end(), [](const NamedDialog& d) {
        return std::string_view(d.name) == "preview";
    });
    QVERIFY(preview != windows.end());
    std::unique_ptr<QWidget> window = preview->make(w);
    auto* frame = qobject_cast<PreviewWindow*>(window.get());
    QVERIFY(frame);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    PreviewPane* pane = frame->previewPane();
    QTRY_COMPARE(pane->accessibleName(), QStringLiteral("Page 1"));
    const QString spoken = pane->accessibleDescription();
    QVERIFY2(spoken.startsWith(QStringLiteral("Page 1: ")), qPrintable(spoken));
    QVERIFY(spoken.contains(QStringLiteral("Alice Miller")));

    const fs::path pdf = w.folder.path() / "report.pdf";
    QVERIFY(ExportReportPdf(pdf, frame->reportData(), w.prompter) == PdfExportResult::Written);
    const QString texts = pane->pageTexts(1).join(' ');
    QStringList missing;
    for (const PdfWord& word : ReadPdfWords(pdf, 1))
        if (!texts.contains(QString::fromStdString(word.text)))
            missing << QString::fromStdString(word.text);
    QVERIFY2(!ReadPdfWords(pdf, 1).empty(), "the PDF has no words");
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

    // The next page in view: the name and the description follow.
    if (pane->pageCount() > 1) {
        frame->ShowPage(2);
        QTRY_COMPARE(pane->accessibleName(), QStringLiteral("Page 2"));
        QTRY_VERIFY(pane->accessibleDescription().startsWith(QStringLiteral("Page 2: ")));
    }
}

// The Data panel's values with measure, unit and percent; the bar's percent as a value; the
// charts' description with the case's values and time; the case list's rows with plausibility
// and quality. Each follows the case shown.
void AccessibilityWalkTest::resultsAreSpokenWithTheirMeasures() {
    World w("English");
    std::unique_ptr<QWidget> window = Dialogs()[0].make(w); // the main window, a user chosen
    auto* m = qobject_cast<MainWindow*>(window.get());
    QVERIFY(m);
    m->show();
    QCoreApplication::processEvents();
    const auto spoken = [&](const char* object) {
        auto* label = m->findChild<QLabel*>(QString::fromLatin1(object));
        return label ? QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name)
                     : QString("(no %1)").arg(object);
    };
    // The newest case (2011-03-05) is shown: FVC 5.00 l, FEV1 4.00 l, PEF 10.00 l/s.
    QCOMPARE(spoken("valueFVC"), QStringLiteral("FVC 5.00 l, 115 % of predicted"));
    QCOMPARE(spoken("valuePEF"), QStringLiteral("PEF 10.00 l/s, 110 % of predicted"));
    QCOMPARE(spoken("valueFEV1%"), QStringLiteral("FEV1% 80%, 96 % of predicted"));
    QAccessibleInterface* bar =
        QAccessible::queryAccessibleInterface(m->findChild<QWidget*>("1040"));
    QVERIFY(bar && bar->valueInterface());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Evaluation"));
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), 115);
    QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("115 %"));
    QWidget* volumeTime = m->findChild<QWidget*>("1024");
    QCOMPARE(volumeTime->accessibleName(), QStringLiteral("Volume-time curve"));
    QCOMPARE(volumeTime->accessibleDescription(),
             QStringLiteral("FVC 5.00 l, FEV1 4.00 l, PEF 10.00 l/s, 2011-03-05 09:10"));
    CaseListView* list = m->caseList();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    const QString row = table->tableInterface()->cellAt(0, 0)->text(QAccessible::Name);
    QVERIFY2(row.startsWith(QStringLiteral("2011-03-05 09:10, plausible, ")), qPrintable(row));

    // Another case shown: the values and the charts' description follow it.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCoreApplication::processEvents();
    QVERIFY2(volumeTime->accessibleDescription().endsWith(QStringLiteral("2011-03-01 09:30")),
             qPrintable(volumeTime->accessibleDescription()));
    QVERIFY(spoken("valueFEV1").startsWith(QStringLiteral("FEV1 3.20 l, ")));
}

// The trend's sliders say where they are in days and units, and its chart lists the points in
// view with their zone, following the view.
void AccessibilityWalkTest::trendSpeaksInDaysUnitsAndZones() {
    World w("English");
    std::unique_ptr<QWidget> window = Dialogs()[4].make(w);
    auto* trend = qobject_cast<TrendDialog*>(window.get());
    QVERIFY(trend);
    trend->show();
    QCoreApplication::processEvents();
    QSlider* time = trend->timeSlider();
    QSlider* y = trend->ySlider();
    QVERIFY(time && y);
    QCOMPARE(time->accessibleName(), QStringLiteral("Days"));
    QCOMPARE(time->accessibleDescription(), QString("day %1 of %2")
                                                .arg(time->value() - time->minimum())
                                                .arg(time->maximum() - time->minimum()));
    QCOMPARE(y->accessibleName(), QStringLiteral("Vertical offset"));
    QVERIFY(y->accessibleDescription().endsWith(
        QString(" of %1 units").arg(y->maximum() - y->minimum())));
    QCOMPARE(trend->button(TrendDialogId::DayBack)->accessibleName(),
             QStringLiteral("One day earlier"));
    const QString before = trend->chart()->accessibleDescription();
    // FEV1 of 3.2 l and 4.0 l: the best is 4000 ml, 3200 ml is just in the green zone.
    QCOMPARE(before,
             QStringLiteral(
                 "3200 ml, 01.03.2011, 09:30, green zone; 4000 ml, 05.03.2011, 09:10, green zone"));
    // To the slider's end, past the newest case: no point is in view any more.
    time->setValue(time->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(time->accessibleDescription(),
             QString("day %1 of %1").arg(time->maximum() - time->minimum()));
    QCOMPARE(trend->chart()->accessibleDescription(), QString());
}

void AccessibilityWalkTest::everyControlIsNamedByItsLabel_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("window");
    const std::vector<NamedDialog> windows = AllWindows();
    for (const char* language : {"English", "Chinese"})
        for (std::size_t i = 0; i < windows.size(); ++i)
            QTest::addRow("%s %s", language, windows[i].name)
                << QString::fromLatin1(language) << static_cast<int>(i);
}

void AccessibilityWalkTest::everyControlIsNamedByItsLabel() {
    QFETCH(QString, language);
    QFETCH(int, window);
    const NamedDialog entry = AllWindows()[static_cast<std::size_t>(window)];
    World w(language.toStdString(), !WithoutUser(entry.name));
    std::unique_ptr<QWidget> shown = entry.make(w);
    shown->show();
    int controls = 0;
    const QStringList faults = WindowFaults(*shown, controls);
    shown->hide();
    QVERIFY(controls > 0);
    QVERIFY2(faults.isEmpty(), qPrintable("\n  " + faults.join("\n  ")));
}

QTEST_MAIN(AccessibilityWalkTest)
#include "AccessibilityWalkTest.moc"
