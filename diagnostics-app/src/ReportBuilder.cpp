/*
 * Turns the operations of the session into an HTML report and saves it with the images it shows.
 * buildHTML translates a document text and puts one translated entry for each selected operation
 * at its marker; values taken from operation and device are escaped on the way. Images go through
 * exportImageFile, either as files into the report's folder or into the toolkit's memory files for
 * kMemoryFolder. Failures with images are collected and do not stop the report, and save joins
 * them into one message.
 */
#include "diagnosticsapp/ReportBuilder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include <wx/filesys.h>
#include <wx/fs_mem.h>

#include "crypto/MD5Hasher.h"
#include "diagnosticsapp/OperationStatusText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationStatus.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/Group.h"
#include "framework/TimeUtils.h"
#include "framework/Utf.h"
#include "framework/Value.h"
#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace {

const char kReportMarker[] = "%REPORT%";

// Writes `size` bytes as the file `path` (a temporary beside it renamed into
// place, so a link at the name is never written through). An existing file,
// a link included, is replaced only with `replace`. The reason when it fails.
bool writeFile(const std::string& path, const void* data, size_t size, bool replace, std::string& error) {
    if (Platform::writeFileAtomically(path, data, size, replace, Platform::defaultFileMode())) return true;
    error = path + ": " + Platform::errorText(Platform::getLastError());
    return false;
}

// "/a/b.html" gives "/a" and a bare "b.html" gives ".". For "/b.html" the slash is at 0 and one
// character is kept, so the result is "/" and not an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The card an operation was queued for, as recorded then: what its icon is
// chosen by after the card is gone.
class RecordedCard : public QZMDevice {
public:
    // Holds only a reference, so the operation has to outlive this object; buildHTML makes one for
    // each pass of its loop.
    explicit RecordedCard(const Operation& operation) : m_operation(operation) {}
    const std::string& getIdentifier() const override { return m_operation.getDeviceIdentifier(); }
    Devices::EDeviceClass getDeviceClass() const override {
        // rfind with position 0 can match at the start only, which makes this a test for the
        // prefix "LD:".
        return m_operation.getDeviceIdentifier().rfind("LD:", 0) == 0 ? Devices::dcLogical : Devices::dcPhysical;
    }
    uint32_t getBlockSize() const override { return 0; }
    uint64_t getBlockCount() const override { return 0; }
    std::string getDevicePath() const override { return std::string(); }
    std::string getMountPoint() const override { return std::string(); }
    uint32_t getMountCount() const override { return 0; }
    std::string getMountPointAt(uint32_t) const override { return std::string(); }
    uint32_t getLogicalDeviceCount() const override { return 0; }
    QZMDevice* getLogicalDevice(uint32_t) const override { return nullptr; }
    void exportProperties(Translation::Variables& variables) const override {
        m_operation.exportDeviceRecord(variables);
    }

private:
    const Operation& m_operation;
};

// Adds the image once to the toolkit's memory files, as `name` below the
// memory folder (adding a name twice would raise a toolkit error).
void keepInMemory(const std::string& name, const Variant& bytes) {
    // The static makes the handler get added once per run, however many images follow.
    // wxFileSystem takes over the handler and deletes it.
    static const bool handled = [] {
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        return true;
    }();
    (void)handled;
    static std::set<std::string> kept;
    // Cuts the seven characters of "memory:" off the folder, because AddFile expects the name
    // without the protocol: an image is stored as "qzm-report/" plus its name.
    const std::string file = std::string(ReportBuilder::kMemoryFolder).substr(7) + "/" + name;
    if (!kept.insert(file).second) return;
    wxMemoryFSHandler::AddFile(wxString::FromUTF8(file), bytes.getData(), bytes.getSize());
}

}  // namespace

const char* const ReportBuilder::kMemoryFolder = "memory:qzm-report";

ReportBuilder::ReportBuilder(QZMController& controller) : m_controller(controller) {}

// Goes through the input one character at a time, so an ampersand it has written itself is not
// escaped again. The bytes of multi-byte UTF-8 characters match no case and pass unchanged.
std::string ReportBuilder::escapeHTML(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// An icon for the exact kind wins if the OEM data has one. Otherwise the key is made of the
// category and "Write" or "Read", without a test that such a value exists.
std::string ReportBuilder::getOperationImageKey(int32_t kind) const {
    const std::string prefix = "UI/Graphics/OperationIcons/";
    const std::string byKind = prefix + Operation::getKindName(kind);
    if (m_controller.getOEMRoot().hasValue(byKind)) return byKind;
    return prefix + Operation::getCategoryName(kind) + (Operation::isWriteKind(kind) ? "Write" : "Read");
}

// The same identifier may by now belong to another card, so a device found by it counts only if
// the operation recognises it as the recorded one. Otherwise the result is null, as if the card
// were gone.
QZMDevice* ReportBuilder::findRecordedDevice(Operation& operation) {
    QZMDevice* device = m_controller.findPhysicalDevice(operation.getDeviceIdentifier());
    if (device == nullptr) device = m_controller.findLogicalDevice(operation.getDeviceIdentifier());
    return device != nullptr && operation.isRecordedDevice(*device) ? device : nullptr;
}

// The record made for the operation is exported in any case; the properties of the live device
// join it only while the recorded card is still present.
void ReportBuilder::exportPlainVariables(Operation& operation, Translation::Variables& variables) {
    operation.exportProperties(variables);
    operation.exportDeviceRecord(variables);
    if (QZMDevice* device = findRecordedDevice(operation)) device->exportProperties(variables);
    exportOperationStatus(operation.getStatus(), variables);
    exportOperationStatusText(m_controller, operation, variables);
}

// Collects into a set of its own first, so that just these values are escaped and entries already
// in `variables` are not escaped a second time.
void ReportBuilder::exportVariables(Operation& operation, Translation::Variables& variables) {
    Translation::Variables raw;
    exportPlainVariables(operation, raw);
    for (const auto& [name, value] : raw.getEntries()) variables.insert(name, escapeHTML(value));
}

// Names the file after the MD5 digest of its bytes, so equal images under different keys share one
// file. The name is returned even when writing fails; the reason then goes into `errors`. An empty
// name means that the key has no image.
std::string ReportBuilder::exportImageFile(const std::string& key, const std::string& folder,
                                           std::vector<std::string>& errors) {
    const Group& root = m_controller.getOEMRoot();
    auto found = m_imageFileNames.find(key);
    if (found == m_imageFileNames.end()) {
        std::string name;
        if (root.hasValue(key)) {
            const Variant& bytes = root.getValue(key).getVariant();
            Crypto::MD5Hasher hasher;
            hasher.update(bytes.getData(), static_cast<int32_t>(bytes.getSize()));
            name = hasher.getDigestText();
        }
        // The empty name of a missing image is remembered as well, so a key is looked up and
        // hashed only once per builder.
        found = m_imageFileNames.emplace(key, name).first;
    }
    const std::string& name = found->second;
    if (name.empty()) return name;
    if (folder == kMemoryFolder) {
        keepInMemory(name, root.getValue(key).getVariant());
        return name;
    }

    const std::string path = folder + "/" + name;
    struct stat info {};
    // lstat looks at the link itself and not at its target, so a link does not pass for a regular
    // file. Where nothing exists yet, the code goes on to write.
    if (::lstat(path.c_str(), &info) == 0) {
        // A file of that name holds these bytes; anything else there (a link,
        // a folder) is not ours to replace and is told below.
        if (S_ISREG(info.st_mode)) return name;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        errors.push_back(path + ": " + std::strerror(errno));
        return name;
    }
    // The result in `ec` is not looked at: if the folder could not be made, the write below fails
    // and reports it.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const Variant& bytes = root.getValue(key).getVariant();
    std::string error;
    if (!writeFile(path, bytes.getData(), bytes.getSize(), false, error)) errors.push_back(error);
    return name;
}

// `on` holds one flag per operation by position, and `folder` decides where the images go. Without
// the marker in the document text, the text is returned as it is, with no entries and no images.
std::string ReportBuilder::buildHTML(const std::vector<bool>& on, const std::string& folder,
                                     std::vector<std::string>& errors) {
    Translation::Variables document;
    Translation::setVariable("CurrentDateAndTime", document,
                             Utils::formatLocalTime(Utils::nowMicroseconds(), true, false));
    std::string out = Utils::toUTF8(m_controller.translate("WindowReport.HTMLDocument", document));
    size_t p = out.find(kReportMarker);
    if (p == std::string::npos) return out;
    // sizeof counts the closing zero too, so 9 - 1 = 8 characters are removed and p points to
    // where the marker stood.
    out.erase(p, sizeof(kReportMarker) - 1);

    OperationManager& manager = m_controller.getOperationManager();
    for (int32_t i = 0; i < manager.getOperationCount(); ++i) {
        // Operations beyond the end of `on` are included: two flags, true and false, with three
        // operations give entries for the first and the third.
        if (static_cast<size_t>(i) < on.size() && !on[i]) continue;
        Operation* operation = manager.getOperation(i);
        if (operation == nullptr) continue;
        Translation::Variables entry;
        exportVariables(*operation, entry);
        entry.insert("OperationImageFile",
                     exportImageFile(getOperationImageKey(operation->getKind()), folder, errors));
        std::string deviceImage;
        const RecordedCard recorded(*operation);
        QZMDevice* device = findRecordedDevice(*operation);
        // Without the live card the recorded one stands in, so that an image can still be chosen.
        const std::string key = m_controller.getDeviceImageKey(device ? *device : static_cast<const QZMDevice&>(recorded));
        if (!key.empty()) deviceImage = exportImageFile(key, folder, errors);
        entry.insert("DeviceImageFile", deviceImage);
        const std::string text = Utils::toUTF8(m_controller.translate("WindowReport.HTMLReportEntry", entry));
        out.insert(p, text);
        // Moves behind the inserted entry, which keeps the operations in order: after 40 bytes at
        // position 100 the next entry goes in at 140.
        p += text.size();
    }
    return out;
}

// Returns false if anything failed, even when the report itself was written and only an image is
// missing.
bool ReportBuilder::save(const std::string& path, const std::vector<bool>& on, bool replace, std::string& error) {
    std::vector<std::string> errors;
    // The images are written first and into the folder of the report.
    const std::string html = buildHTML(on, folderOf(path), errors);
    std::string reportError;
    // A failure of the report itself is put ahead of those of the images, so it leads the message.
    if (!writeFile(path, html.data(), html.size(), replace, reportError)) errors.insert(errors.begin(), reportError);
    if (errors.empty()) return true;
    error.clear();
    for (const std::string& e : errors) error += (error.empty() ? "" : "\n") + e;
    return false;
}
