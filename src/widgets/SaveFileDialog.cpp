#include "widgets/SaveFileDialog.h"

#include "base/ExportFile.h"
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
    const QString folder = SaveDialogFolder(settings);
    QFileDialog dialog(parent, request.title, folder, request.filter);
    dialog.setObjectName("saveFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(request.suffix);
    // The last export folder may be shared: a name another account has taken there (a file or a
    // link of theirs) is not offered, so that Save does not land on it unasked.
    dialog.selectFile(QString::fromStdString(SuggestedExportName(
        std::filesystem::path(folder.toStdU16String()), request.fileName.toStdString())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString file = dialog.selectedFiles().front();
    const std::filesystem::path chosen = std::filesystem::path(file.toStdU16String()).parent_path();
    if (FromPath(chosen).toStdString() != settings.exportFolder)
        WriteSettingText(settings, settingsFile, "EXPORTFOLDER", FromPath(chosen).toStdString());
    return file;
}
