#pragma once
// The program's record of one recorder: its id, and its description and medium
// turned into the translation variables the burn window's texts use. The
// record keeps only the id and finds its recorder again in the manager at every
// use, because a rescan replaces the manager's recorder objects. UI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/TranslationVariables.h"

namespace DiscRec {
class Device;
class Manager;
}  // namespace DiscRec

namespace KXUI {

// What the variables are made of, read from a recorder at one moment.
struct RecorderFacts {
    std::string id;
    std::string productId;
    std::string vendorId;
    std::string productRevision;
    std::string volumeName;
    std::vector<std::string> volumePaths;
    int32_t mediaLoadState = 0;
    int32_t mediaType = 0;
};

// "ID", "ProductID", "VendorID", "ProductRevision", "VolumeName", one
// "MountPoint<i>" per volume path (from 0), "MountPoints" (the paths joined by
// one blank), "MediaLoadState" and "MediaType" (their names).
Translation::Variables makeRecorderVariables(const RecorderFacts& facts);

// The variables of `recorder` as the burn window shows them: "MediaLoadState"
// and "MediaType" replaced by the texts "WindowBurn.Disc<name>" and
// "WindowBurn.DiscType<name>" that `translate` gives, so no internal name
// reaches the user (a name without its text reads as an unknown disc).
Translation::Variables readableRecorderVariables(const Translation::Variables& recorder,
                                                 const std::function<std::string(const std::string&)>& translate);

class RecorderInfo {
public:
    // `manager` is kept, not owned, and must outlive the record.
    RecorderInfo(DiscRec::Manager& manager, std::string recorderId);

    const std::string& getRecorderId() const { return m_recorderId; }
    // Replaces the variables whole from the recorder's current description and
    // medium (two media queries). A recorder the manager no longer lists keeps
    // the previous variables and an error is logged.
    void getVariables();
    // Empty until the first getVariables.
    const Translation::Variables& variables() const { return m_variables; }
    // The recorder in the manager, or null.
    DiscRec::Device* getDevice() const;

    static std::string getMediaLoadStateName(int32_t state);
    static std::string getMediaTypeName(int32_t type);

private:
    DiscRec::Manager& m_manager;
    std::string m_recorderId;
    Translation::Variables m_variables;
};

}  // namespace KXUI
