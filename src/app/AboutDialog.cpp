/*
 * Fills a device line's format with a version and a link speed, and lays out the fixed-size box
 * that shows such a line. The two halves meet only through strings: AboutText makes the line, and
 * the AboutDialog constructor takes finished texts and formats nothing itself.
 */
#include "app/AboutDialog.h"

#include "widgets/PictureButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <string>

namespace {
// The first `marker` of `text` replaced by `value`; appended when the text has none.
std::string Filled(std::string text, std::string_view marker, const std::string& value) {
    // A text without the marker still shows the value: "KX30" filled with 1.2 becomes "KX30 1.2".
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? text + " " + value : text.replace(at, marker.size(), value);
}
} // namespace

std::string AboutText(double deviceVersion, int linkSpeed, std::string_view format) {
    // A decimal point whatever the process locale says, as the values are shown everywhere else.
    char version[32];
    const auto r = std::to_chars(version, version + sizeof version, deviceVersion,
                                 std::chars_format::fixed, 1);
    // A number too long for the 32 characters makes to_chars fail; the string is then empty
    // instead of taking in unset bytes of the buffer.
    const std::string number(version, r.ec == std::errc() ? r.ptr : version);
    return Filled(Filled(std::string(format), "%s", number), "%d", std::to_string(linkSpeed));
}

AboutDialog::AboutDialog(const QString& title, const QString& program, const QString& device,
                         const QString& ok, QWidget* parent)
    : QDialog(parent) {
    setObjectName("100");
    setWindowTitle(title);
    auto* picture = new QLabel(this);
    picture->setPixmap(KitIcon("kx30").pixmap(64, 64));
    auto* text = new QLabel(device, this);
    text->setObjectName("aboutText");
    auto* version = new QLabel(program, this);
    version->setObjectName("programVersion");
    auto* button = new QPushButton(ok, this);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->addWidget(version);
    lines->addWidget(text);
    row->addLayout(lines, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(button, 0, Qt::AlignRight);
    // Comes last because sizeHint depends on the layouts and the widgets already put into them.
    setFixedSize(sizeHint());
}
