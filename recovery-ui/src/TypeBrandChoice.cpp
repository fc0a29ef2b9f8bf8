/*
 * Connects the type and brand choice of a page to the controller, which holds the selection;
 * nothing is cached here. Rows are positions in the controller's brand list, so the row texts,
 * choosing a row and finding the selected row rely on the same order.
 */
#include "recovery-ui/TypeBrandChoice.h"

#include "recovery-app/BrandDefinition.h"
#include "recovery-app/KXBaseController.h"

namespace KXUI {

std::vector<std::string> TypeBrandChoice::brandRows() const {
    std::vector<std::string> rows;
    for (const auto& brand : m_controller.getBrands()) rows.push_back(brand->getName());
    return rows;
}

void TypeBrandChoice::setCategory(int32_t category, bool down) {
    m_controller.setCategoryEnabled(category, down);
}

bool TypeBrandChoice::isCategoryDown(int32_t category, bool shown) const {
    return shown && m_controller.isCategoryEnabled(category);
}

bool TypeBrandChoice::chooseRow(int row) {
    const auto& brands = m_controller.getBrands();
    // A grid reports -1 for no row; the sign is tested before the cast, which would turn it into a
    // huge index.
    if (row < 0 || size_t(row) >= brands.size()) return false;
    m_controller.setSelectedBrand(brands[size_t(row)]->getName());
    return true;
}

// Keeps an existing choice. Otherwise the brand with the most file types is taken, the earlier one
// on a tie: sizes 4, 9, 9 select the second.
void TypeBrandChoice::chooseNeutralIfNone() {
    if (!m_controller.getSelectedBrand().empty()) return;
    const BrandDefinition* widest = nullptr;
    for (const auto& brand : m_controller.getBrands())
        if (widest == nullptr || brand->getFileTypes().size() > widest->getFileTypes().size()) widest = brand.get();
    if (widest != nullptr) m_controller.setSelectedBrand(widest->getName());
}

int TypeBrandChoice::selectedRow() const {
    const std::string selected = m_controller.getSelectedBrand();
    if (selected.empty()) return -1;
    const auto& brands = m_controller.getBrands();
    for (size_t row = 0; row < brands.size(); ++row)
        if (brands[row]->getName() == selected) return int(row);
    // A selected name that is no longer in the list counts as no row.
    return -1;
}

bool TypeBrandChoice::isNextEnabled() const {
    return !m_controller.getSelectedBrand().empty() && m_controller.hasEnabledCategory();
}

Translation::Variables TypeBrandChoice::questionVariables() const {
    Translation::Variables variables;
    variables.assign("Photos", m_controller.isCategoryEnabled(tcImage) ? "1" : "");
    variables.assign("Videos", m_controller.isCategoryEnabled(tcVideo) ? "1" : "");
    return variables;
}

}  // namespace KXUI
