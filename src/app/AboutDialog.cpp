#include "app/AboutDialog.h"

#include "widgets/PictureButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

std::string AboutText(double deviceVersion, int linkSpeed) {
    char text[64];
    std::snprintf(text, sizeof text, "KX30 %.1f Version (B_%d)", deviceVersion, linkSpeed);
    return text;
}

AboutDialog::AboutDialog(const QString& title, double deviceVersion, int linkSpeed, QWidget* parent)
    : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(title);
    auto* picture = new QLabel(this);
    picture->setPixmap(KitIcon("kx30").pixmap(64, 64));
    auto* text = new QLabel(QString::fromStdString(AboutText(deviceVersion, linkSpeed)), this);
    text->setObjectName("aboutText");
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(ok, 0, Qt::AlignRight);
    setFixedSize(sizeHint());
}
