#include "app/AboutDialog.h"

#include "widgets/PictureButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <string>

std::string AboutText(double deviceVersion, int linkSpeed) {
    // "KX30 %.1f Version (B_%d)" with a decimal point whatever the process locale says, as the
    // values are shown everywhere else.
    char version[32];
    const auto r = std::to_chars(version, version + sizeof version, deviceVersion,
                                 std::chars_format::fixed, 1);
    const std::string number(version, r.ec == std::errc() ? r.ptr : version);
    return "KX30 " + number + " Version (B_" + std::to_string(linkSpeed) + ")";
}

AboutDialog::AboutDialog(const QString& title, const QString& program, double deviceVersion,
                         int linkSpeed, QWidget* parent)
    : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(title);
    auto* picture = new QLabel(this);
    picture->setPixmap(KitIcon("kx30").pixmap(64, 64));
    auto* text = new QLabel(QString::fromStdString(AboutText(deviceVersion, linkSpeed)), this);
    text->setObjectName("aboutText");
    auto* version = new QLabel(program, this);
    version->setObjectName("programVersion");
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->addWidget(version);
    lines->addWidget(text);
    row->addLayout(lines, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(ok, 0, Qt::AlignRight);
    setFixedSize(sizeHint());
}
