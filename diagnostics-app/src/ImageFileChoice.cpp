#include "diagnosticsapp/ImageFileChoice.h"

#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/FileSystem.h"

ImageFileChoice::ImageFileChoice(WizardControllerRepair& wizard, OperationBackupRestore& operation)
    : m_wizard(wizard), m_operation(operation) {}

bool ImageFileChoice::isBackup() const { return m_operation.getKind() == okRepairBackup; }

ImageFileChoice::Start ImageFileChoice::startingPoint(const std::string& lastFolder) const {
    const std::string& current = m_operation.getFileName();
    if (current.empty()) return {lastFolder, std::string()};
    return {Files::getDirectory(current), Files::getFileName(current)};
}

bool ImageFileChoice::asksBeforeTaking(const std::string& path) const {
    return isBackup() && m_wizard.checkBackupImage(path) == WizardControllerRepair::ImageCheck::Exists;
}

ImageFileChoice::Outcome ImageFileChoice::choose(const std::string& path, bool overwriteAgreed) {
    using Check = WizardControllerRepair::ImageCheck;
    if (path.empty()) return Outcome::Cancelled;
    if (isBackup()) {
        const Check check = m_wizard.checkBackupImage(path);
        if (check == Check::OnDevice) return Outcome::OnDevice;
        if (check == Check::Exists && !overwriteAgreed) return Outcome::NotAgreed;
        if (check != Check::Accepted && check != Check::Exists) return Outcome::Missing;
        // Only an existing file was agreed to: a name that is new now is never
        // replaced should something else make it before the run.
        return m_wizard.setBackupImage(path, check == Check::Exists) == Check::Accepted ? Outcome::Accepted
                                                                                        : Outcome::Missing;
    }
    const Check check = m_wizard.checkRestoreImage(path);
    if (check == Check::OnDevice) return Outcome::OnDevice;
    if (check != Check::Accepted) return Outcome::Missing;
    const QZMDevice& device = m_wizard.getDevice();
    const OperationBackupRestore* backup = m_wizard.getBackup();
    const bool thisRunsBackup = backup != nullptr && backup->getFileName() == path;
    if (!thisRunsBackup && Files::getFileSize(path) != device.getBlockCount() * device.getBlockSize())
        return Outcome::WrongSize;
    return m_wizard.setRestoreImage(path) == Check::Accepted ? Outcome::Accepted : Outcome::Missing;
}

std::string ImageFileChoice::folderOf(const std::string& path) { return Files::getDirectory(path); }
