// The base controller's meta-information columns: which file-information
// elements a file type shows (OEM group "Settings/MetaInfo"), and their
// translated label and value texts.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "engine/Kestrix.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/Utf.h"
#include "imaging/ImageLoader.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/MetaInfoText.h"
#include "recovery-app/ScanResultItem.h"

namespace KXApp {

namespace {

// m_metaInfo holds one row per type and is indexed by the type value itself, so its size and the
// loop that fills it must share this bound.
constexpr uint32_t kFileTypeCount = ftCount;
// Valid element ids here are 0 to 41. The loader treats any larger id as an unknown name and the
// variable export stops at the same bound, so a new element needs this count raised to be shown at
// all.
constexpr uint32_t kElementCount = 42;

// The selecting values of one group, by value name; names already present
// keep their place.
void collectSelections(const Group& group, std::map<std::string, std::string>& selected) {
    for (int32_t index = 0; index < group.getValueCount(); ++index) {
        const Value& value = group.getValueAt(index);
        const Variant& variant = value.getVariant();
        // A false value is merely skipped: it does not take back what an outer group selected.
        if (variant.getType() != vtBool || !variant.getBool()) continue;
        // The key keeps its number prefix because the map's text order becomes the row order. Text
        // order puts "10 Width" before "2 Height", so prefixes need equal digit counts.
        selected.emplace(value.getName(), KXBaseController::stripSortPrefix(value.getName()));
    }
}

const Group* findChildGroup(const Group& group, const std::string& name) {
    const int32_t index = group.findGroupIndex(name);
    return index >= 0 ? &group.getGroupAt(index) : nullptr;
}

}  // namespace

std::string KXBaseController::stripSortPrefix(const std::string& valueName) {
    const size_t blank = valueName.find(' ');
    // With a leading blank the prefix would be empty, and the end check below could take that for
    // a fully parsed number.
    if (blank == std::string::npos || blank == 0) return valueName;
    const std::string prefix = valueName.substr(0, blank);
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good prefix look bad.
    errno = 0;
    std::strtol(prefix.c_str(), &end, 10);
    // The number must fill the whole prefix: "10 Width" gives "Width", while "1a Width" comes back
    // unchanged.
    if (errno != 0 || end != prefix.c_str() + prefix.size()) return valueName;
    return valueName.substr(blank + 1);
}

// Needs m_engine. Fills m_fileTypeList, which the file-type filter and the scan log walk, and
// m_metaInfo, which getMetaInfoElements reads.
void KXBaseController::loadMetaInfo() {
    m_metaInfo.resize(kFileTypeCount);

    std::map<std::string, uint32_t> ordered;
    for (uint32_t index = 0; index < m_engine->getFileTypeCount(); ++index) {
        const uint32_t type = m_engine->getFileTypeAt(index);
        // Sorts by category number, then name, but as text: category 10 comes before 2. Types with
        // the same category and name would share a key, and only the first would stay.
        ordered.emplace(std::to_string(KX::getFileTypeCategory(type)) + " " + FileInf::getFileTypeName(type), type);
    }
    m_fileTypeList.clear();
    for (const auto& entry : ordered) m_fileTypeList.push_back(entry.second);

    const Group& root = getOEMRoot().getGroup("Settings/MetaInfo");
    for (uint32_t type = 0; type < kFileTypeCount; ++type) {
        const std::string typeName = FileInf::getFileTypeName(type);
        std::map<std::string, std::string> selected;
        collectSelections(root, selected);
        // Selections add up from the outside in: the root's for every type, then the category's,
        // then the type's own, which is looked up only inside its category group.
        if (const Group* category = findChildGroup(root, KX::getFileCategoryName(KX::getFileTypeCategory(type)))) {
            collectSelections(*category, selected);
            if (const Group* typeGroup = findChildGroup(*category, typeName)) collectSelections(*typeGroup, selected);
        }
        // Rows are appended to, so the earlier size tells whether this pass added anything.
        const size_t before = m_metaInfo[type].size();
        for (const auto& [valueName, elementName] : selected) {
            const uint32_t element = FileInf::findFileInfoElement(elementName);
            if (element < kElementCount) {
                // A row no file of the type can fill would only ever say
                // "unknown": it is left out.
                if (FileInf::canReadElement(type, element)) m_metaInfo[type].push_back(element);
            } else {
                // A wrong name is skipped and the rest still load. One in the root group is logged
                // once for every type.
                KX_LOG(Log::llError) << "While processing " << typeName << ": " << elementName
                                     << " isn't a valid file info element name ";
            }
        }
        // Also reached when names were selected but the type can read none of them.
        if (m_metaInfo[type].size() == before)
            KX_LOG(Log::llWarning) << "FileType " << typeName << " has no defined metainfo elements";
    }
}

const std::vector<uint32_t>& KXBaseController::getMetaInfoElements(uint32_t fileType) const {
    // The caller gets a reference, so the empty answer for a type beyond the table must outlive
    // the call.
    static const std::vector<uint32_t> none;
    return fileType < m_metaInfo.size() ? m_metaInfo[fileType] : none;
}

void KXBaseController::exportFileInfoVariables(const FileInfo& information, Translation::Variables& variables) {
    for (uint32_t element = 0; element < kElementCount; ++element)
        variables.assign(FileInf::getFileInfoElementName(element), information.getElementText(element));
    // Readable forms beside the raw texts, empty where the element is.
    const uint32_t type = information.getFileType();
    const bool typed = type != ftUnknown && type < ftCount;
    variables.assign("FileTypeDescription", typed ? KX::getFileTypeDescription(type) : "");
    std::string extension = typed ? KX::getFileTypeExtension(type) : "";
    // toupper is undefined for negative values, which a plain char may hold.
    for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
    variables.assign("FileTypeExtension", extension);
    variables.assign("FileSizeText",
                     information.isPresent(fieFileSize) ? formatByteSize(information.getFileSize()) : "");
    variables.assign("DurationText",
                     information.isPresent(fieDuration) ? formatDuration(information.getDuration()) : "");
    variables.assign("TimeStampText", formatCaptureDate(information.getElementText(fieTimeStamp)));
}

void KXBaseController::getMetaInfo(const FileInfo& information, std::vector<MetaInfoPair>& out) {
    Translation::Variables variables;
    exportFileInfoVariables(information, variables);
    // Appends without clearing, so a damage row put into the list beforehand stays first.
    for (uint32_t element : getMetaInfoElements(information.getFileType())) {
        const std::string key = std::string("MetaInfo.") + FileInf::getFileInfoElementName(element);
        out.emplace_back(translate(key + ".Label", variables), translate(key + ".Value", variables));
    }
}

FileInfo KXBaseController::shownFileInfo(const ScanResultItem& item) {
    FileInfo shown = item.getShownFileInfo();
    // The size as the picture is shown: a quarter turn swaps its sides.
    if (shown.isPresent(fieWidth) && shown.isPresent(fieHeight) &&
        Image::ImageLoader::shownOrientation(shown.getFileType(), item.getWorkFilePath()) >= 5) {
        // Kept because setWidth overwrites it before the height is set: 4000 x 3000 becomes 3000 x
        // 4000.
        const uint32_t storedWidth = shown.getWidth();
        shown.setWidth(shown.getHeight());
        shown.setHeight(storedWidth);
    }
    return shown;
}

void KXBaseController::getMetaInfo(const ScanResultItem& item, std::vector<MetaInfoPair>& out) {
    if (item.isDamaged()) {
        Translation::Variables variables;
        // Assigned before the reason is translated, since that text is given the same variables.
        variables.assign("UnreadableBlocks", std::to_string(item.getUnreadableBlocks()));
        const std::string& reason = item.getDamageReason();
        variables.assign("Reason", reason.empty() ? std::string()
                                                  : Utils::toUTF8(translate("MetaInfo.DamagedReason." + reason, variables)));
        // An unchecked end changes only the label; both cases share the value text.
        out.emplace_back(translate(item.isEndUnchecked() ? "MetaInfo.Unchecked.Label" : "MetaInfo.Damaged.Label", variables),
                         translate("MetaInfo.Damaged.Value", variables));
    }
    getMetaInfo(shownFileInfo(item), out);
}

}  // namespace KXApp
