/*
 * Words the user's choices for review and passes a new save folder to the controller. The texts
 * are built from the controller's state at each call, so they follow later changes without any
 * refresh.
 */
#include "recovery-ui/ReviewSummary.h"

#include "engine/Source.h"
#include "framework/Utf.h"
#include "recovery-app/KXBaseController.h"

namespace KXUI {

namespace {
// Indexed by category number, so the order must stay image, video, audio, other.
constexpr const char* kCategoryKeys[] = {"PageReview.CategoryImage", "PageReview.CategoryVideo",
                                         "PageReview.CategoryMusic", "PageReview.CategoryOther"};
}

std::string ReviewSummary::categoriesText() const {
    std::string text;
    for (int32_t category = 0; category < 4; ++category) {
        if (!m_controller.isCategoryEnabled(category)) continue;
        // The separator goes in only after an earlier entry: image and audio enabled give two
        // names with one comma, none enabled gives an empty text.
        if (!text.empty()) text += ", ";
        text += Utils::toUTF8(static_cast<Application::Controller&>(m_controller).translate(kCategoryKeys[category], Translation::Variables()));
    }
    return text;
}

std::string ReviewSummary::deviceText() const {
    const KX::Source* source = m_controller.findDevice(m_controller.getSelectedDevice());
    if (source == nullptr) return std::string();
    Translation::Variables variables;
    m_controller.exportDeviceProperties(variables, source);
    // Any kind other than physical or volume gets the virtual label.
    const char* key = source->getKind() == KX::Source::kindPhysical ? "PageReview.LabelPhysicalDevice"
                      : source->getKind() == KX::Source::kindVolume ? "PageReview.LabelLogicalDevice"
                                                                    : "PageReview.LabelVirtualDevice";
    return Utils::toUTF8(static_cast<Application::Controller&>(m_controller).translate(key, variables));
}

std::string ReviewSummary::brandText() const {
    // The label the type page shows for the brand, not its internal name.
    const std::string name = m_controller.getSelectedBrand();
    if (name.empty()) return name;
    // A brand named "X" is looked up as "PageTypeBrand.Brands.XLine1". Without such a translation
    // the internal name is shown.
    const std::string key = "PageTypeBrand.Brands." + name + "Line1";
    auto& controller = static_cast<Application::Controller&>(m_controller);
    if (!controller.hasTranslation(key)) return name;
    return Utils::toUTF8(controller.translate(key, Translation::Variables()));
}

std::string ReviewSummary::destination() const {
    return m_controller.getSaveDirectory();
}

// Stores the folder only if the controller judges it usable; each refusal returns earlier and
// leaves the previous save directory in place. An empty folder is turned away before judging, so
// why is then not written.
ReviewSummary::FolderChange ReviewSummary::chooseFolder(const std::string& folder, ResultCode* why) {
    if (folder.empty()) return FolderChange::Empty;
    using Verdict = KXApp::KXBaseController::SaveFolderVerdict;
    switch (m_controller.judgeSaveFolder(folder, why)) {
    case Verdict::onSearchedMedium: return FolderChange::OnRecoveredDevice;
    case Verdict::placeUntold: return FolderChange::PlaceUntold;
    case Verdict::notWritable: return FolderChange::NotWritable;
    case Verdict::usable: break;
    }
    m_controller.setSaveDirectory(folder);
    return FolderChange::Changed;
}

std::string ReviewSummary::whyDestinationUntold() const {
    return m_controller.whyPlaceUntold(destination());
}

void ReviewSummary::agreeToUntoldPlace(const std::string& folder) {
    m_controller.agreeToUntoldPlace(folder);
}

bool ReviewSummary::isDestinationOnSource() const {
    return m_controller.isOnSearchedMedium(destination());
}

}  // namespace KXUI
