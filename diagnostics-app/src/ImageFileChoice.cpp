/*
 * Handles the choice of an image file for a backup or restore operation, without any dialog of its
 * own. startingPoint gives a dialog its folder and name, imagePath completes a typed name, and
 * isPlaceUntold and asksBeforeTaking tell which questions the user must answer. Those answers go
 * into choose, which checks the path again and only then sets it in the wizard. A result other
 * than Accepted tells why the path was not taken.
 */
#include "diagnosticsapp/ImageFileChoice.h"

#include <cstdlib>
#include <ctime>

#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/DialogFolder.h"
#include "framework/FileSystem.h"
#include "framework/TextUtils.h"
#include "framework/TranslationVariables.h"

ImageFileChoice::ImageFileChoice(WizardControllerRepair& wizard, OperationBackupRestore& operation)
    : m_wizard(wizard), m_operation(operation) {}

bool ImageFileChoice::isBackup() const { return m_operation.getKind() == okRepairBackup; }

// A file already set wins over the last folder used. A name is proposed only for a backup, because
// a restore needs a file that exists.
ImageFileChoice::Start ImageFileChoice::startingPoint(const std::string& lastFolder) const {
    const std::string& current = m_operation.getFileName();
    if (!current.empty()) return {Files::getDirectory(current), Files::getFileName(current)};
    const char* home = std::getenv("HOME");
    const std::string folder = Files::dialogStartFolder(lastFolder, home != nullptr ? home : "");
    return {folder, isBackup() ? proposedBackupName(m_wizard.getDevice(), std::time(nullptr)) : std::string()};
}

// Builds a file name from the card's model: `SD Card (32GB)` becomes SD-Card-32GB, followed by the
// local date and .IMG. A run of other characters turns into one dash, and such a run at the start
// is dropped.
std::string ImageFileChoice::proposedBackupName(const QZMDevice& device, std::time_t now) {
    Translation::Variables variables;
    device.exportProperties(variables);
    std::string card = Utils::trim(variables.get("HardwareModel"));
    // A card that reports no model is named after its device node.
    if (card.empty()) card = Files::getFileName(device.getDevicePath());
    std::string name;
    for (const char c : card) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain) name += c;
        else if (!name.empty() && name.back() != '-') name += '-';
    }
    while (!name.empty() && (name.back() == '-' || name.back() == '.')) name.pop_back();
    if (name.empty()) name = "card";
    std::tm local {};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return name + "-" + date + ".IMG";
}

std::string ImageFileChoice::imagePath(const std::string& path) const {
    if (!isBackup() || path.empty() || path.back() == '/') return path;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
    return path + (name.back() == '.' ? "IMG" : ".IMG");
}

bool ImageFileChoice::isPlaceUntold(const std::string& path) const {
    const auto check = isBackup() ? m_wizard.checkBackupImage(path) : m_wizard.checkRestoreImage(path);
    return check == WizardControllerRepair::ImageCheck::Untold;
}

// Only a backup can overwrite a file, so a restore never asks.
bool ImageFileChoice::asksBeforeTaking(const std::string& path, bool untoldAgreed) const {
    return isBackup() && m_wizard.checkBackupImage(path, untoldAgreed) == WizardControllerRepair::ImageCheck::Exists;
}

// The agreements are passed in by the caller, but the path's state is looked up anew, as the file
// may have appeared or gone since the question was asked.
ImageFileChoice::Outcome ImageFileChoice::choose(const std::string& path, bool overwriteAgreed, bool untoldAgreed) {
    using Check = WizardControllerRepair::ImageCheck;
    if (path.empty()) return Outcome::Cancelled;
    if (isBackup()) {
        const Check check = m_wizard.checkBackupImage(path, untoldAgreed);
        if (check == Check::OnDevice) return Outcome::OnDevice;
        if (check == Check::Untold) return Outcome::Untold;
        if (check == Check::Exists && !overwriteAgreed) return Outcome::NotAgreed;
        // Exists gets this far only with the user's agreement; any other answer left over is
        // reported as Missing.
        if (check != Check::Accepted && check != Check::Exists) return Outcome::Missing;
        // Only an existing file was agreed to: a name that is new now is never
        // replaced should something else make it before the run.
        return m_wizard.setBackupImage(path, check == Check::Exists, untoldAgreed) == Check::Accepted
                   ? Outcome::Accepted
                   : Outcome::Missing;
    }
    const Check check = m_wizard.checkRestoreImage(path, untoldAgreed);
    if (check == Check::OnDevice) return Outcome::OnDevice;
    if (check == Check::Untold) return Outcome::Untold;
    if (check != Check::Accepted) return Outcome::Missing;
    const QZMDevice& device = m_wizard.getDevice();
    const OperationBackupRestore* backup = m_wizard.getBackup();
    // A restore may name the file that this run's backup is still to write. Its size on disk says
    // nothing yet, so the comparison is skipped for it.
    const bool thisRunsBackup = backup != nullptr && backup->getFileName() == path;
    // The image must match the card to the byte: a card of 1000 blocks of 512 bytes takes only a
    // file of 512000 bytes.
    if (!thisRunsBackup && Files::getFileSize(path) != device.getBlockCount() * device.getBlockSize())
        return Outcome::WrongSize;
    return m_wizard.setRestoreImage(path, untoldAgreed) == Check::Accepted ? Outcome::Accepted : Outcome::Missing;
}

std::string ImageFileChoice::folderOf(const std::string& path) { return Files::getDirectory(path); }
