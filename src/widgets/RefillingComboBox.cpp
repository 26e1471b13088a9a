#include "widgets/RefillingComboBox.h"

#include <QSignalBlocker>

void RefillingComboBox::showPopup() {
    if (refill_) {
        // Refilling is not a choice of the user: no activated or index signals meanwhile.
        const QSignalBlocker quiet(this);
        refill_();
    }
    QComboBox::showPopup();
}
