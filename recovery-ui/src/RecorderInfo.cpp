/*
 * Turns what a disc recorder reports into named variables for translated texts. getVariables finds
 * the device by its id, gathers its answers in RecorderFacts and passes them to
 * makeRecorderVariables. readableRecorderVariables works on a copy and replaces the names of load
 * state and media type with translated wording.
 */
#include "recovery-ui/RecorderInfo.h"

#include "discrec/MediaState.h"
#include "discrec/Recorder.h"
#include "framework/LogEntry.h"

namespace KXUI {

Translation::Variables makeRecorderVariables(const RecorderFacts& facts) {
    Translation::Variables variables;
    variables.assign("ID", facts.id);
    variables.assign("ProductID", facts.productId);
    variables.assign("VendorID", facts.vendorId);
    variables.assign("ProductRevision", facts.productRevision);
    variables.assign("VolumeName", facts.volumeName);
    std::string joined;
    for (size_t i = 0; i < facts.volumePaths.size(); ++i) {
        // Paths appear singly, numbered from 0, and joined by spaces: "/a" and "/b" give
        // MountPoint0, MountPoint1 and MountPoints "/a /b". With no path MountPoints is still
        // assigned, as an empty text.
        variables.assign("MountPoint" + std::to_string(i), facts.volumePaths[i]);
        if (i > 0) joined += ' ';
        joined += facts.volumePaths[i];
    }
    variables.assign("MountPoints", joined);
    variables.assign("MediaLoadState", RecorderInfo::getMediaLoadStateName(facts.mediaLoadState));
    variables.assign("MediaType", RecorderInfo::getMediaTypeName(facts.mediaType));
    return variables;
}

Translation::Variables readableRecorderVariables(const Translation::Variables& recorder,
                                                 const std::function<std::string(const std::string&)>& translate) {
    Translation::Variables variables = recorder;
    const auto readable = [&](const char* variable, const std::string& prefix) {
        if (!variables.has(variable)) return;
        // The state name completes the key, so a MediaType of "X" looks up "WindowBurn.DiscTypeX".
        // An empty translation falls back to the "Unknown" key of the same prefix.
        std::string text = translate(prefix + variables.get(variable));
        if (text.empty()) text = translate(prefix + "Unknown");
        variables.assign(variable, text);
    };
    readable("MediaLoadState", "WindowBurn.Disc");
    readable("MediaType", "WindowBurn.DiscType");
    return variables;
}

RecorderInfo::RecorderInfo(DiscRec::Manager& manager, std::string recorderId)
    : m_manager(manager), m_recorderId(std::move(recorderId)) {}

// Only the id is kept, so each call asks the manager again. The result can be null and must be
// checked.
DiscRec::Device* RecorderInfo::getDevice() const {
    return m_manager.findDevice(m_recorderId);
}

void RecorderInfo::getVariables() {
    DiscRec::Device* device = getDevice();
    if (device == nullptr) {
        KX_LOG(Log::llError) << "no device for id " << m_recorderId;
        // m_variables keeps its earlier content when the device is not found.
        return;
    }
    RecorderFacts facts;
    facts.id = device->getId();
    facts.productId = device->getProductId();
    facts.vendorId = device->getVendorId();
    facts.productRevision = device->getProductRevision();
    facts.volumeName = device->getVolumeName();
    for (uint32_t i = 0; i < device->getVolumePathCount(); ++i) facts.volumePaths.push_back(device->getVolumePath(i));
    facts.mediaLoadState = device->getMediaLoadState();
    facts.mediaType = device->getMediaType();
    m_variables = makeRecorderVariables(facts);
}

std::string RecorderInfo::getMediaLoadStateName(int32_t state) {
    return DiscRec::getMediaLoadStateName(state);
}

std::string RecorderInfo::getMediaTypeName(int32_t type) {
    return DiscRec::getMediaTypeName(type);
}

}  // namespace KXUI
