#include "device/DownloadProgressDialog.h"

#include "base/LanguageTable.h"
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

DownloadProgressDialog::DownloadProgressDialog(const LanguageTable& texts, QWidget* parent)
    : QDialog(parent), texts_(texts), status_(new QLabel(this)), detail_(new QLabel(this)),
      stop_(new QPushButton(this)), progress_(new QProgressBar(this)) {
    setModal(true);
    setWindowTitle(Q(texts_.text("MESSAGE", kTextTranslateCaption)));
    const DialogUnits du(font());
    setFixedSize(du.size(kWidthUnits, kHeightUnits));
    status_->setObjectName("status");
    status_->setGeometry(du.rect(20, 20, 105, 16));
    detail_->setObjectName("detail");
    detail_->setGeometry(du.rect(20, 36, 113, 14));
    progress_->setGeometry(du.rect(20, 43, 101, 14));
    progress_->hide();
    stop_->setObjectName("stop");
    stop_->setText(Q(texts_.text("WAITDLG", kTextStopButton)));
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, &DownloadProgressDialog::OnStop);

    firstTimer_.setSingleShot(true);
    firstTimer_.setInterval(10);
    connect(&firstTimer_, &QTimer::timeout, this, [this] {
        SetText(Q(texts_.text("MESSAGE", kTextPleaseWait)));
        dots_ = 0;
    });
    dotTimer_.setInterval(200);
    connect(&dotTimer_, &QTimer::timeout, this, &DownloadProgressDialog::OnDotTimer);
}

DownloadProgressDialog::~DownloadProgressDialog() = default;

QRect DownloadProgressDialog::StopButtonRect(int w, int h) {
    const int bw = w / 4;
    const int bh = (h - 36) / 5;
    return {w - bh - bw, h - w / 10 - bh, bw, bh};
}

void DownloadProgressDialog::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    stop_->setGeometry(StopButtonRect(width(), height()));
}

void DownloadProgressDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    stop_->setGeometry(StopButtonRect(width(), height()));
    firstTimer_.start();
    dotTimer_.start();
    hasWindow_ = true;
}

void DownloadProgressDialog::SetText(const QString& text) {
    text_ = text;
    status_->setText(text_);
}

QString DownloadProgressDialog::statusText() const {
    return text_;
}

void DownloadProgressDialog::OnDotTimer() {
    if (++dots_ > 6) {
        dots_ = 0;
        text_.chop(6);
        status_->setText(text_);
    } else {
        SetText(text_ + '.');
    }
}

QString DownloadProgressDialog::detailText() const {
    return detail_->text();
}

void DownloadProgressDialog::SetStatus(const DownloadStatus& status) {
    // The text is looked up on the dialog's thread: the language table is not shared.
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            // A new test restarts the dots; its sample count alone leaves them running.
            const QString line = Q(StatusText(texts_, status));
            if (status.samples == 0 || line != line_) {
                line_ = line;
                SetText(line);
                dots_ = 0;
            }
            detail_->setText(Q(StatusDetail(texts_, status)));
        },
        Qt::QueuedConnection);
}

// The worker's closes count only while it receives: one that arrives late (Stop was pressed as
// the transfer ended) must not close the summary.
void DownloadProgressDialog::Close() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (receiving_)
                accept();
        },
        Qt::QueuedConnection);
}

void DownloadProgressDialog::CloseForSummary() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!receiving_)
                return;
            awaitingSummary_ = true;
            accept();
        },
        Qt::QueuedConnection);
}

void DownloadProgressDialog::ShowSummary(const DownloadSummary& summary) {
    awaitingSummary_ = false;
    summary_ = true;
    onStop_ = nullptr;
    dotTimer_.stop();
    firstTimer_.stop();
    QStringList lines;
    for (const std::string& line : SummaryLines(texts_, summary))
        lines << Q(line);
    const DialogUnits du(font());
    detail_->hide();
    status_->setWordWrap(true);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status_->setGeometry(du.rect(8, 8, 125, 46)); // the whole width: two lines of text
    SetText(lines.join('\n'));
    stop_->setText(Q(texts_.text("MESSAGE", kTextCloseButton)));
    stop_->setDefault(true);
    stop_->setFocus();
    RunLoop();
    summary_ = false;
}

void DownloadProgressDialog::OnStop() {
    if (onStop_ && !summary_)
        onStop_();
    accept();
}

void DownloadProgressDialog::reject() {
    OnStop();
}

void DownloadProgressDialog::done(int r) {
    dotTimer_.stop();
    firstTimer_.stop();
    hasWindow_ = false;
    setResult(r);
    if (loop_)
        loop_->quit();
    // Kept on screen between the end of the transfer and its summary, so that it does not
    // vanish and come back.
    if (awaitingSummary_)
        return;
    QDialog::done(r);
}

// Modal like exec(), with a loop of its own: the end of receiving leaves the window shown.
void DownloadProgressDialog::RunLoop() {
    if (!isVisible()) {
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
}

void DownloadProgressDialog::RunModal(const std::function<void()>& stop) {
    onStop_ = stop;
    receiving_ = true;
    RunLoop();
    receiving_ = false;
    onStop_ = nullptr;
    // The summary follows only after a complete transfer; any other end closes the window now.
    if (isVisible() && !awaitingSummary_)
        hide();
}
