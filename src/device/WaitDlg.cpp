#include "device/WaitDlg.h"

#include "base/LanguageTable.h"
#include "widgets/DialogUnits.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

CWaitDlg::CWaitDlg(const LanguageTable& texts, QWidget* parent)
    : QDialog(parent), texts_(texts), status_(new QLabel(this)), stop_(new QPushButton(this)),
      progress_(new QProgressBar(this)) {
    setModal(true);
    setWindowTitle(Q(texts_.text("MESSAGE", 147)));
    const DialogUnits du(font());
    setFixedSize(du.size(kWidthUnits, kHeightUnits));
    status_->setObjectName("status");
    status_->setGeometry(du.rect(20, 20, 105, 16));
    progress_->setGeometry(du.rect(20, 43, 101, 14));
    progress_->hide();
    stop_->setObjectName("stop");
    stop_->setText(Q(texts_.text("WAITDLG", 208)));
    stop_->setAutoDefault(false);
    connect(stop_, &QPushButton::clicked, this, &CWaitDlg::OnStop);

    firstTimer_.setSingleShot(true);
    firstTimer_.setInterval(10);
    connect(&firstTimer_, &QTimer::timeout, this, [this] {
        SetText(Q(texts_.text("MESSAGE", 146)));
        dots_ = 0;
    });
    dotTimer_.setInterval(200);
    connect(&dotTimer_, &QTimer::timeout, this, &CWaitDlg::OnDotTimer);
}

CWaitDlg::~CWaitDlg() = default;

QRect CWaitDlg::StopButtonRect(int w, int h) {
    const int bw = w / 4;
    const int bh = (h - 36) / 5;
    return {w - bh - bw, h - w / 10 - bh, bw, bh};
}

void CWaitDlg::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    stop_->setGeometry(StopButtonRect(width(), height()));
}

void CWaitDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    stop_->setGeometry(StopButtonRect(width(), height()));
    firstTimer_.start();
    dotTimer_.start();
    hasWindow_ = true;
}

void CWaitDlg::SetText(const QString& text) {
    text_ = text;
    status_->setText(text_);
}

QString CWaitDlg::statusText() const {
    return text_;
}

void CWaitDlg::OnDotTimer() {
    if (++dots_ > 6) {
        dots_ = 0;
        text_.chop(6);
        status_->setText(text_);
    } else {
        SetText(text_ + '.');
    }
}

void CWaitDlg::SetStatus(const DownloadStatus& status) {
    // The text is looked up on the dialog's thread: the language table is not shared.
    QMetaObject::invokeMethod(
        this,
        [this, status] {
            SetText(Q(StatusText(texts_, status)));
            dots_ = 0;
        },
        Qt::QueuedConnection);
}

void CWaitDlg::Close() {
    QMetaObject::invokeMethod(
        this, [this] { accept(); }, Qt::QueuedConnection);
}

void CWaitDlg::OnStop() {
    if (onStop_)
        onStop_();
    accept();
}

void CWaitDlg::reject() {
    OnStop();
}

void CWaitDlg::done(int r) {
    dotTimer_.stop();
    firstTimer_.stop();
    hasWindow_ = false;
    QDialog::done(r);
}

void CWaitDlg::RunModal(const std::function<void()>& stop) {
    onStop_ = stop;
    exec();
    onStop_ = nullptr;
}
