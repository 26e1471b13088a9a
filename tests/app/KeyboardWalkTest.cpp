// Every window and dialog by keyboard alone: from the first control, Tab reaches every control
// that takes focus once and comes back to it, Shift+Tab goes the same way backwards, and Escape
// closes each dialog and the preview. The main window is walked with a user chosen and cases
// listed, and before a user is chosen.
#include "EveryWindow.h"
#include "app/ApplicationSetup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <map>

using namespace everywindow;

namespace {

// A group of radio buttons is one stop (the arrows choose in it): all stand for its first one.
QWidget* Stop(QWidget* w) {
    auto* radio = qobject_cast<QRadioButton*>(w);
    if (!radio)
        return w;
    if (QButtonGroup* g = radio->group(); g && g->exclusive())
        return g->buttons().first();
    if (radio->autoExclusive() && radio->parentWidget())
        return radio->parentWidget()
            ->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)
            .first();
    return w;
}

// What Tab should reach: visible, enabled widgets that take focus by Tab (a widget whose focus
// goes to another, as a date edit's inner line, counts as that other).
QList<QWidget*> TabStops(QWidget& window) {
    QList<QWidget*> stops;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !w->isEnabled() || w->focusProxy() ||
            !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (w->window() != &window)
            continue;
        if (!stops.contains(Stop(w)))
            stops << Stop(w);
    }
    return stops;
}

QString Name(const QWidget* w) {
    return w ? QString("%1 %2").arg(w->metaObject()->className(), w->objectName())
             : QString("(none)");
}

// The widgets focused by pressing `key` until the focus is back where it started (at most
// `limit` presses).
QList<QWidget*> Cycle(QWidget* first, Qt::KeyboardModifiers mods, int limit) {
    QList<QWidget*> seen{first};
    for (int i = 0; i < limit; ++i) {
        QWidget* now = QApplication::focusWidget();
        QTest::keyClick(now ? now : first, Qt::Key_Tab, mods);
        QWidget* next = Stop(QApplication::focusWidget());
        if (next == first || !next)
            break;
        seen << next;
    }
    return seen;
}

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetUpApplication(*qApp); }
    void tabReachesEveryControlAndEscapeCloses_data();
    void tabReachesEveryControlAndEscapeCloses();
    void focusIsVisibleOnEveryControl();
};

// Each control looks different with the keyboard's focus than without it.
void KeyboardWalkTest::focusIsVisibleOnEveryControl() {
    QStringList unseen;
    for (const NamedDialog& entry : AllWindows()) {
        World w("English", !WithoutUser(entry.name));
        std::unique_ptr<QWidget> shown = entry.make(w);
        shown->show();
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        const QList<QTabWidget*> tabs = shown->findChildren<QTabWidget*>();
        const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
        for (int page = 0; page < pages; ++page) {
            if (!tabs.isEmpty())
                tabs.first()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            // Moved by Tab, as a keyboard user moves: the style shows focus from the first
            // key on. Each control is taken with the focus, and again once Tab has left it.
            const QList<QWidget*> stops = TabStops(*shown);
            stops.first()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stops.first(), Qt::Key_Tab);
            std::map<QWidget*, QImage> with, without;
            QWidget* before = Stop(QApplication::focusWidget());
            for (int i = 0; i <= int(stops.size()); ++i) {
                QWidget* now = QApplication::focusWidget();
                QCoreApplication::processEvents();
                if (now && !with.count(Stop(now)))
                    with[Stop(now)] = now->grab().toImage();
                QTest::keyClick(now ? now : shown.get(), Qt::Key_Tab);
                QCoreApplication::processEvents();
                // A window of one control keeps the focus on it: nothing to compare.
                if (now && QApplication::focusWidget() != now && !without.count(Stop(now)))
                    without[Stop(now)] = now->grab().toImage();
            }
            (void)before;
            for (QWidget* stop : stops)
                if (with.count(stop) && without.count(stop) && with[stop] == without[stop])
                    unseen << QString("%1: %2").arg(entry.name, Name(stop));
        }
    }
    QVERIFY2(unseen.isEmpty(), qPrintable("\n  " + unseen.join("\n  ")));
}

void KeyboardWalkTest::tabReachesEveryControlAndEscapeCloses_data() {
    QTest::addColumn<int>("window");
    const std::vector<NamedDialog> windows = AllWindows();
    for (std::size_t i = 0; i < windows.size(); ++i)
        QTest::addRow("%s", windows[i].name) << static_cast<int>(i);
}

void KeyboardWalkTest::tabReachesEveryControlAndEscapeCloses() {
    QFETCH(int, window);
    const NamedDialog entry = AllWindows()[static_cast<std::size_t>(window)];
    World w("English", !WithoutUser(entry.name));
    std::unique_ptr<QWidget> shown = entry.make(w);
    shown->show();
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));

    const QList<QTabWidget*> tabs = shown->findChildren<QTabWidget*>();
    const int pages = tabs.isEmpty() ? 1 : tabs.first()->count();
    for (int page = 0; page < pages; ++page) {
        if (!tabs.isEmpty())
            tabs.first()->setCurrentIndex(page);
        QCoreApplication::processEvents();
        const QList<QWidget*> stops = TabStops(*shown);
        QVERIFY(!stops.isEmpty());
        QWidget* first = stops.first();
        first->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(Stop(QApplication::focusWidget()), first);

        const int limit = 3 * int(stops.size()) + 3;
        const QList<QWidget*> forward = Cycle(first, Qt::NoModifier, limit);
        QStringList faults;
        for (QWidget* s : stops)
            if (forward.count(s) != 1)
                faults << QString("%1 reached %2 times").arg(Name(s)).arg(forward.count(s));
        for (QWidget* f : forward)
            if (!stops.contains(f))
                faults << "Tab stops on " + Name(f) + ", which the window does not list";
        if (Stop(QApplication::focusWidget()) != first)
            faults << "Tab does not come back to " + Name(first);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QString("page %1:\n  ").arg(page) + faults.join("\n  ")));

        // Backwards: the same stops in the reverse order.
        QList<QWidget*> backward = Cycle(first, Qt::ShiftModifier, limit);
        std::reverse(backward.begin() + 1, backward.end());
        QCOMPARE(backward, forward);
    }

    const bool mainWindow = qobject_cast<MainWindow*>(shown.get()) != nullptr;
    if (mainWindow)
        return; // the main window is no dialog: Escape there leaves it open
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY2(!shown->isVisible(), "Escape does not close it");
}

QTEST_MAIN(KeyboardWalkTest)
#include "KeyboardWalkTest.moc"
