/*
 * Shows the cases through a table model that keeps no copy of them: CaseRows calls the cases
 * function whenever the view asks for a count or a cell. Once the list behind that function has
 * changed, reload must be called so that the view drops what it knew and asks again.
 */
#include "app/CaseListView.h"

#include "widgets/PictureButton.h"

#include <QAbstractTableModel>
#include <QIcon>

namespace {

// The rows of the list as the view asks for them.
class CaseRows : public QAbstractTableModel {
public:
    CaseRows(std::function<const CaseList&()> cases, QObject* parent)
        : QAbstractTableModel(parent), cases_(std::move(cases)), ok_(KitIcon("case-ok")),
          error_(KitIcon("case-error")) {}

    void reload() {
        // Nothing stands between the two calls because the model has no rows of its own to change.
        // The reset also clears the view's selection and current index.
        beginResetModel();
        endResetModel();
    }
    void setSpoken(std::function<QString(int)> spoken) { spoken_ = std::move(spoken); }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(cases_().size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const CaseList& cases = cases_();
        const auto row = static_cast<std::size_t>(index.row());
        // Until reload runs the list can be shorter than the view believes, so a row past its end
        // yields an empty value.
        if (!index.isValid() || row >= cases.size())
            return {};
        const CaseHeader& h = cases[row].header;
        if (role == Qt::DisplayRole)
            return QString::fromStdString(FieldText(h.dateTime));
        if (role == Qt::DecorationRole)
            return h.plausible != 0 ? ok_ : error_;
        if (role == Qt::AccessibleTextRole && spoken_)
            return spoken_(index.row());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("ID");
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::function<const CaseList&()> cases_;
    QIcon ok_, error_;
    std::function<QString(int)> spoken_;
};

} // namespace

CaseListView::CaseListView(std::function<const CaseList&()> cases, QWidget* parent)
    : QTableView(parent) {
    // setModel takes no ownership; it is the parent that makes the view delete the model.
    setModel(new CaseRows(std::move(cases), this));
}

void CaseListView::reload() {
    // The cast relies on the model set in the constructor never being exchanged for another type.
    static_cast<CaseRows*>(model())->reload();
}

void CaseListView::setSpokenText(std::function<QString(int row)> spoken) {
    static_cast<CaseRows*>(model())->setSpoken(std::move(spoken));
}

int CaseListView::rowCount() const {
    return model()->rowCount();
}

int CaseListView::currentRow() const {
    // Gives -1 when no row is current, as right after reload.
    return currentIndex().row();
}
