#include "widgets/SaveFileDialog.h"

#include "base/SystemSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString FromPath(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

} // namespace

QString SaveDialogFolder(const SystemSettings& settings) {
    if (!settings.exportFolder.empty()) {
        const QString last = QString::fromStdString(settings.exportFolder);
        if (QFileInfo(last).isDir())
            return last;
    }
    // Qt reads XDG_DOCUMENTS_DIR from user-dirs.dirs; a folder that is not there is no place to
    // start in.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString ChooseSaveFile(QWidget* parent, SystemSettings& settings,
                       const std::filesystem::path& settingsFile, const SaveFileRequest& request) {
    QFileDialog dialog(parent, request.title, SaveDialogFolder(settings), request.filter);
    dialog.setObjectName("saveFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.suffix);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().front();
    const std::filesystem::path folder = std::filesystem::path(file.toStdU16String()).parent_path();
    if (FromPath(folder).toStdString() != settings.exportFolder)
        WriteSettingText(settings, settingsFile, "EXPORTFOLDER", FromPath(folder).toStdString());
    return file;
}
