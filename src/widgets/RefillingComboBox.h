// A drop-down list that fills itself again each time it opens, for lists whose entries another
// program may change meanwhile (the user names, which kx30ctl adds to the same database).
#pragma once

#include <QComboBox>
#include <functional>

class RefillingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit RefillingComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

    // Called before the list opens; it refills the entries and keeps the current one.
    void setRefill(std::function<void()> refill) { refill_ = std::move(refill); }

    void showPopup() override;

private:
    std::function<void()> refill_;
};
