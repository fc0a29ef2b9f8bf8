// The base controller's device list: which of the engine's sources are
// offered, in which order, and how they are found again by name.
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <stdexcept>

#include "devices/DeviceTypes.h"
#include "engine/Kestrix.h"
#include "engine/Source.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "recovery-app/DeviceIcons.h"
#include "recovery-app/DeviceProperties.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/WorkDirectories.h"

namespace KXApp {

namespace {

// "RemovableDisk" of pdtRemovableDisk / ldtRemovableDisk: the exported name
// without its three-letter prefix; empty for a value without a name.
template <typename Type>
std::string typeWord(Type value) {
    const std::string name = Devices::getPropertyText(value);
    return name.size() > 3 ? name.substr(3) : std::string();
}

// Names in order, a run of digits by its value: "/dev/loop2" before
// "/dev/loop10".
bool namesInOrder(const std::string& a, const std::string& b) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // The digits from `at` on, without leading zeros; `at` moves past them.
    const auto number = [&](const std::string& text, size_t& at) {
        while (at + 1 < text.size() && text[at] == '0' && isDigit(text[at + 1])) ++at;
        const size_t start = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        return text.substr(start, at - start);
    };
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::string left = number(a, i);
            const std::string right = number(b, j);
            if (left.size() != right.size()) return left.size() < right.size();
            if (left != right) return left < right;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

// The device list's order: by sort key, equal keys (cards of one kind, which
// tell no model or serial) by name.
struct ListOrder {
    bool operator()(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) const {
        if (a.first != b.first) return a.first < b.first;
        if (namesInOrder(a.second, b.second)) return true;
        if (namesInOrder(b.second, a.second)) return false;
        return a.second < b.second;  // as "loop01" and "loop1"
    }
};

}  // namespace

const KX::Source* KXBaseController::getDevice(uint32_t index) const {
    if (index >= m_deviceList.size()) throw std::out_of_range("invalid vector<T> subscript");
    return m_deviceList[index];
}

const KX::Source* KXBaseController::getSource(uint32_t index) const {
    if (index >= m_allSources.size()) throw std::out_of_range("invalid vector<T> subscript");
    return m_allSources[index];
}

void KXBaseController::rescanDevices() {
    if (isBusy() || !m_engine) return;
    m_deviceList.clear();
    m_allSources.clear();
    m_engine->refreshSources();

    // Sources of equal keys are all listed (identical readers, loop devices
    // over cards of one size); a name seen before keeps its first source.
    std::map<std::pair<std::string, std::string>, const KX::Source*, ListOrder> listed;
    std::set<std::string> names;
    auto visit = [&](const KX::Source* source) {
        if (source == nullptr) return;
        const std::string name = source->getName() != nullptr ? source->getName() : std::string();
        if (isDeviceListed(*source) && names.insert(name).second)
            listed.emplace(std::make_pair(makeDeviceSortKey(*source), name), source);
        m_allSources.push_back(source);
    };
    for (uint32_t index = 0; index < m_engine->getDeviceCount(); ++index) visit(m_engine->getDeviceAt(index));
    for (uint32_t index = 0; index < m_engine->getVolumeCount(); ++index) visit(m_engine->getVolumeAt(index));
    for (uint32_t index = 0; index < m_engine->getImageCount(); ++index) visit(m_engine->getImageAt(index));
    for (const auto& entry : listed) m_deviceList.push_back(entry.second);

    if (!m_workDirectoriesBuilt) buildWorkDirectoryList();
    // The medium remembered from an earlier run is known now.
    if (!m_devicesListed) {
        m_devicesListed = true;
        applyDebugLog();
    }
}

void KXBaseController::buildWorkDirectoryList() {
    std::vector<const KX::Source*> volumes;
    for (uint32_t index = 0; index < m_engine->getVolumeCount(); ++index)
        volumes.push_back(m_engine->getVolumeAt(index));
    m_workDirectories->loadScratchName();
    m_workDirectories->rebuild(volumes);
    m_workDirectories->load(std::string());
    m_workDirectories->load(readSettingText("WorkDirectories"));
    m_workDirectoriesBuilt = true;
}

bool KXBaseController::isDeviceListed(const KX::Source& source) const {
    const Group& oem = getOEMRoot();
    if (source.getKind() == KX::Source::kindNone || !source.isReady()) {
        const Variant& visible = oem.getValue("Settings/Devices/NotReadyVisible").getVariant();
        if (visible.getType() != vtBool || !visible.getBool()) return false;
    }
    if (source.getKind() == KX::Source::kindImage) return true;
    std::string key;
    if (source.getKind() == KX::Source::kindPhysical) {
        key = "IncludePhysical" + typeWord(source.getPhysicalDeviceType());
    } else if (source.getKind() == KX::Source::kindVolume) {
        key = "IncludeLogical" + typeWord(source.getLogicalDeviceType());
    } else {
        return false;
    }
    const std::string path = "Settings/Devices/" + key;
    if (!oem.hasValue(path)) {
        KX_LOG(Log::llError) << "Missing OEM Value " << path;
        return false;
    }
    const Variant& include = oem.getValue(path).getVariant();
    return include.getType() == vtBool && include.getBool();
}

std::string KXBaseController::makeDeviceSortKey(const KX::Source& source) const {
    return KXApp::makeDeviceSortKey(source);
}

void KXBaseController::exportDeviceProperties(Translation::Variables& variables, const KX::Source* source) const {
    KXApp::exportDeviceProperties(variables, source, *m_engine);
}

wxBitmap KXBaseController::getDeviceIcon(const KX::Source* source) const {
    return m_deviceIcons ? m_deviceIcons->getIcon(source) : wxBitmap();
}

const KX::Source* KXBaseController::findDevice(const std::string& name) const {
    for (const std::vector<const KX::Source*>* list : {&m_deviceList, &m_allSources})
        for (const KX::Source* source : *list)
            if (source->getName() != nullptr && name == source->getName()) return source;
    return nullptr;
}

const KX::Source* KXBaseController::openImageFile(const std::string& path) {
    if (!m_engine) return nullptr;
    const bool known = m_engine->findImage(path.c_str()) != nullptr;
    if (!m_engine->isBusy()) m_engine->addImageFile(path, 512, 0, 0);
    rescanDevices();
    const KX::Source* source = findDevice(path);
    // The device layer takes any path and only fails to read it later: an
    // image that cannot be opened is dropped again rather than offered.
    if (source != nullptr && !known && source->getKind() == KX::Source::kindImage && !source->isReady() &&
        m_engine->removeImageFile(path) == resOK) {
        rescanDevices();
        return nullptr;
    }
    return source;
}

std::string KXBaseController::getSelectedDevice() {
    return readSettingText("SelectedDevice");
}

bool KXBaseController::reopenSelectedImage() {
    const std::string name = getSelectedDevice();
    if (name.empty() || isBusy() || !m_engine) return false;
    const KX::Source* source = findDevice(name);
    std::error_code error;
    const bool gone = !std::filesystem::exists(name, error) && !error;
    if (source != nullptr && source->getKind() == KX::Source::kindImage && gone &&
        m_engine->removeImageFile(name) == resOK) {
        // Deleted or moved since it was opened: the open source would still
        // read the old file's blocks.
        rescanDevices();
        return false;
    }
    if (source != nullptr && source->getKind() == KX::Source::kindImage) {
        // The image's size is taken when it is opened: a file that grew or
        // shrank since is opened again, so the scan covers what it holds now.
        const uint64_t size = std::filesystem::file_size(name, error);
        // (Images are always opened whole, from offset 0.)
        if (!error && source->getBlockSize() != 0 && size / source->getBlockSize() != source->getBlockCount() &&
            m_engine->removeImageFile(name) == resOK) {
            rescanDevices();
            source = nullptr;
        }
    }
    if (source != nullptr) return true;
    if (!std::filesystem::is_regular_file(name, error)) return false;
    return openImageFile(name) != nullptr;
}

}  // namespace KXApp
