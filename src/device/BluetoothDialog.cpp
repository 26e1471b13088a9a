/*
 * Searches for Bluetooth devices on a worker thread and lets the user tick the one to connect.
 * When a radio exists, the constructor starts two timers: one moves the progress bar, the other
 * fires once to launch the thread. The thread's reports are queued to the dialog, where they add
 * rows and set found_, which the next bar tick reads to enable Connect. The worker uses the dialog
 * and its link, so closing waits for it and joins it first. The ticks are kept only in the table's
 * first column.
 */
#include "device/BluetoothDialog.h"

#include "base/LanguageTable.h"
#include "base/Prompter.h"
#include "device/BluetoothLink.h"
#include "device/BluetoothScan.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QRect ToRect(const DialogRect& r) {
    return {r.left, r.top, r.width, r.height};
}

// The scan thread's reports, passed on to the dialog's thread.
class QueuedReport : public BluetoothScanReport {
public:
    explicit QueuedReport(BluetoothDialog* dialog, std::function<void(const FoundDevice&)> found,
                          std::function<void()> over)
        : dialog_(dialog), found_(std::move(found)), over_(std::move(over)) {}
    // The event is queued ahead of the callback, so the title already says that nothing was found
    // when OnScanOver hides the bar.
    void NoDeviceFound() override {
        QCoreApplication::postEvent(dialog_, new QEvent(kNoDeviceMessage));
        QMetaObject::invokeMethod(dialog_, over_, Qt::QueuedConnection);
    }
    // The queued call holds copies of the callback and the device, since it runs later on the
    // dialog's thread, when this report, a local of the scan thread, may be gone.
    void DeviceConnected(const FoundDevice& device) override {
        QMetaObject::invokeMethod(
            dialog_, [f = found_, device] { f(device); }, Qt::QueuedConnection);
    }
    void NoneConnected() override {
        QMetaObject::invokeMethod(dialog_, over_, Qt::QueuedConnection);
    }

private:
    BluetoothDialog* dialog_;
    std::function<void(const FoundDevice&)> found_;
    std::function<void()> over_;
};

} // namespace

BluetoothDialog::BluetoothDialog(const BluetoothDialogContext& c, QWidget* parent)
    : QDialog(parent), link_(c.link), texts_(c.texts), prompter_(c.prompter),
      list_(new QTableWidget(0, 2, this)), bar_(new QProgressBar(this)),
      connect_(new QPushButton(this)), cancel_(new QPushButton(this)) {
    setModal(true);
    const DialogUnits du(font());
    resize(du.size(kWidthUnits, kHeightUnits));

    connect_->setObjectName("connect");
    connect_->setText(Q(texts_.text("COMMBTH", kTextBtConnect)));
    connect_->setDefault(true);
    // Stays disabled until OnBarTimer sees the bar report success, so a device in the list is not
    // enough by itself.
    connect_->setEnabled(false);
    cancel_->setObjectName("cancel");
    cancel_->setText(Q(texts_.text("COMMBTH", kTextBtCancel)));
    NameField(list_, Q(texts_.text("COMMBTH", kTextBtDeviceColumn)));
    connect(connect_, &QPushButton::clicked, this, &BluetoothDialog::OnConnect);
    connect(cancel_, &QPushButton::clicked, this, &BluetoothDialog::reject);

    list_->setObjectName("devices");
    // Tab goes on to the buttons; the arrows move between the devices found.
    list_->setTabKeyNavigation(false);
    list_->setHorizontalHeaderLabels({Q(texts_.text("COMMBTH", kTextBtDeviceColumn)),
                                      Q(texts_.text("COMMBTH", kTextBtIdColumn))});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->horizontalHeader()->setStretchLastSection(false);
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    connect(list_, &QTableWidget::cellChanged, this, &BluetoothDialog::OnListItemChanged);
    connect(list_, &QTableWidget::cellClicked, this, &BluetoothDialog::OnListClick);

    bar_->setObjectName("scan");
    bar_->setRange(0, ScanBar::kMax);
    bar_->setTextVisible(false);
    bar_->hide();
    // A dialog not yet shown has received no resize event, so the first layout is made here.
    Place();

    barTimer_.setInterval(kBarMs);
    connect(&barTimer_, &QTimer::timeout, this, &BluetoothDialog::OnBarTimer);
    scanTimer_.setSingleShot(true);
    scanTimer_.setInterval(kScanStartMs);
    connect(&scanTimer_, &QTimer::timeout, this, &BluetoothDialog::StartScan);

    if (c.communication != 0)
        return; // a serial setting: the dialog stays empty
    if (link_.EnumerateRadios() <= 0) {
        SetTitle(kTextBtTitleNotFound);
        return;
    }
    SetTitle(kTextBtTitleSearching);
    bar_->setValue(0);
    bar_->show();
    barTimer_.start();
    scanTimer_.start();
}

// Destroying a std::thread that is still joinable terminates the program, and the worker uses this
// dialog and link_. The join covers a dialog destroyed without passing through done().
BluetoothDialog::~BluetoothDialog() {
    barTimer_.stop();
    scanTimer_.stop();
    if (scan_.joinable())
        scan_.join();
}

void BluetoothDialog::Place() {
    const BluetoothDialogLayout l = LayOutBluetoothDialog(width(), height());
    list_->setGeometry(ToRect(l.list));
    bar_->setGeometry(ToRect(l.progress));
    connect_->setGeometry(ToRect(l.connect));
    cancel_->setGeometry(ToRect(l.cancel));
    FitColumns();
}

void BluetoothDialog::FitColumns() {
    // Each column half the list, except that an address is never cut: the name gives way. The
    // list's own width, since its viewport follows only once the dialog is shown.
    int width = list_->contentsRect().width();
    // isVisibleTo also answers before the dialog is shown, when isVisible would be false for every
    // child.
    if (list_->verticalScrollBar()->isVisibleTo(list_))
        width -= list_->verticalScrollBar()->width();
    // In a list 300 pixels wide both columns start at 150. An address needing 180 takes 180 and
    // leaves 120 for the name; one needing 350 is held at 300 and the name column shrinks to 0.
    int address = width / 2;
    for (int row = 0; row < list_->rowCount(); ++row)
        if (const QTableWidgetItem* item = list_->item(row, 1))
            address = std::max(
                address, list_->fontMetrics().horizontalAdvance(item->text()) +
                             2 * list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8);
    address = std::min(address, width);
    list_->setColumnWidth(0, width - address);
    list_->setColumnWidth(1, address);
}

void BluetoothDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    Place();
}

void BluetoothDialog::SetTitle(int id) {
    setWindowTitle(Q(texts_.text("COMMBTH", id)));
}

void BluetoothDialog::StartScan() {
    // Assigning to a joinable std::thread terminates the program, so a scan not yet joined blocks
    // a second start.
    if (scan_.joinable())
        return;
    // The search's busy cursor; Cancel stays usable.
    setCursor(Qt::BusyCursor);
    // Cleared before the thread exists: done afterwards, it could overwrite the true of a quick
    // scan and keep WaitForScan looping.
    scanDone_ = false;
    scan_ = std::thread([this] {
        QueuedReport report(
            this, [this](const FoundDevice& d) { OnDeviceConnected(d); }, [this] { OnScanOver(); });
        RunBluetoothScan(link_, report);
        scanDone_ = true;
    });
}

void BluetoothDialog::OnDeviceConnected(const FoundDevice& device) {
    // Filling the cells emits cellChanged, which OnListItemChanged would take for a user's tick.
    // The guard stays up until the tooltip is set, as that emits it too.
    applyingTicks_ = true;
    const int row = list_->rowCount();
    list_->insertRow(row);
    auto* name = new QTableWidgetItem(Q(device.name));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    name->setCheckState(Qt::Unchecked);
    name->setTextAlignment(Qt::AlignCenter);
    name->setData(Qt::UserRole, device.index);
    auto* address = new QTableWidgetItem(Q(device.address));
    address->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    address->setTextAlignment(Qt::AlignCenter);
    list_->setItem(row, 0, name);
    list_->setItem(row, 1, address);
    name->setToolTip(name->text());
    applyingTicks_ = false;
    FitColumns();
    unsetCursor();
    // Only a flag for the bar: the title and the Connect button change at the next timer tick.
    found_ = true;
}

void BluetoothDialog::OnScanOver() {
    unsetCursor();
    found_ = false;
    bar_->hide();
    barTimer_.stop();
}

// Success and the end of the bar can fall in one timer tick. After Succeeded the bar is advanced a
// second time, and a Finished from that call is handled below at once.
void BluetoothDialog::OnBarTimer() {
    ScanBar::Tick tick = scanBar_.Advance(found_);
    bar_->setValue(scanBar_.value());
    if (tick == ScanBar::Tick::Succeeded) {
        connect_->setEnabled(true);
        SetTitle(kTextBtTitleFound);
        update();
        tick = scanBar_.Advance(found_);
    }
    if (tick == ScanBar::Tick::Finished) {
        SetTitle(kTextBtTitleFound);
        update();
        bar_->hide();
        barTimer_.stop();
    }
}

bool BluetoothDialog::event(QEvent* e) {
    if (e->type() != kNoDeviceMessage)
        return QDialog::event(e);
    SetTitle(kTextBtTitleNotFound);
    prompter_.inform(UiText::Of("COMMBTH", kTextBtNoneFound), UiText::Of("COMMBTH", kTextBtError));
    return true;
}

// One entry per row, in row order; a row without an item counts as unticked.
std::vector<bool> BluetoothDialog::Ticks() const {
    std::vector<bool> ticks;
    for (int row = 0; row < list_->rowCount(); ++row) {
        const QTableWidgetItem* item = list_->item(row, 0);
        ticks.push_back(item && item->checkState() == Qt::Checked);
    }
    return ticks;
}

// Stops at the shorter of the table and the vector. The guard keeps setCheckState from re-entering
// OnListItemChanged through cellChanged.
void BluetoothDialog::ApplyTicks(const std::vector<bool>& ticks) {
    applyingTicks_ = true;
    for (int row = 0; row < list_->rowCount() && row < static_cast<int>(ticks.size()); ++row)
        if (QTableWidgetItem* item = list_->item(row, 0))
            item->setCheckState(ticks[static_cast<std::size_t>(row)] ? Qt::Checked : Qt::Unchecked);
    applyingTicks_ = false;
}

void BluetoothDialog::OnListItemChanged(int row, int column) {
    if (applyingTicks_ || column != 0)
        return;
    // The view toggled a tick box (by mouse or space bar): no other entry keeps its tick.
    std::vector<bool> before = Ticks();
    // The table already holds the new state, so the toggled row is flipped back to get the ticks
    // before the click. With row 0 ticked and row 1 just ticked, Ticks() gives {true, true} and
    // before becomes {true, false}.
    before[static_cast<std::size_t>(row)] = !before[static_cast<std::size_t>(row)];
    ApplyTicks(TicksAfterClick(before, row, true));
    // The click that toggled it, if any, arrives next in this same event.
    boxToggledRow_ = row;
    // A toggle by space bar brings no click, so the mark is dropped once control returns to the
    // event loop; otherwise the next real click on that row would be ignored.
    QTimer::singleShot(0, this, [this] { boxToggledRow_ = -1; });
}

// A click on the box itself was already handled by OnListItemChanged, and handling it again could
// undo the tick. Clicks elsewhere in the row change the ticks here.
void BluetoothDialog::OnListClick(int row, int) {
    if (boxToggledRow_ == row) {
        boxToggledRow_ = -1;
        return;
    }
    ApplyTicks(TicksAfterClick(Ticks(), row, false));
}

// Processes events in slices of up to 20 ms so that the dialog keeps painting while the scan
// finishes. Button clicks are delivered meanwhile too, and waiting_ makes OnConnect and done()
// ignore them. Without a started scan it only delivers what is queued for the dialog.
void BluetoothDialog::WaitForScan() {
    waiting_ = true;
    while (scan_.joinable() && !scanDone_.load() && !QCoreApplication::closingDown())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (scan_.joinable())
        scan_.join();
    // Its last reports are queued: take them before deciding.
    QCoreApplication::sendPostedEvents(this);
    waiting_ = false;
}

void BluetoothDialog::OnConnect() {
    if (waiting_)
        return;
    WaitForScan();
    // Read after the wait, because rows can be added and ticks changed while events are processed.
    const std::vector<bool> ticks = Ticks();
    for (int row = 0; row < static_cast<int>(ticks.size()); ++row) {
        if (!ticks[static_cast<std::size_t>(row)])
            continue;
        // The link's index, not the row: a reconnect must reach this device.
        chosen_ = list_->item(row, 0)->data(Qt::UserRole).toInt();
        done(Accepted);
        return;
    }
    prompter_.inform(UiText::Of("COMMBTH", kTextBtNoneChosen),
                     UiText::Literal(QApplication::applicationDisplayName().toStdString()));
}

// Cancel and closing the window arrive here through reject(). Any result but Accepted drops the
// choice, and the worker is joined before QDialog::done ends exec(). After OnConnect the scan is
// already joined, so this second wait ends at once.
void BluetoothDialog::done(int result) {
    if (waiting_)
        return;
    if (result != Accepted)
        chosen_.reset();
    WaitForScan();
    barTimer_.stop();
    scanTimer_.stop();
    QDialog::done(result);
}

// Returns the link's index of the chosen device, or nullopt when the dialog was cancelled. The
// index is read while the dialog still exists.
std::optional<int> RunBluetoothDialog(const BluetoothDialogContext& context, QWidget* parent) {
    BluetoothDialog dialog(context, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenDevice();
}
