#include "framework/TranslationToken.h"

#include "framework/Translation.h"
#include "framework/TranslationManager.h"

namespace Translation {

const std::string& TokenContainer::evaluate(const Variables& variables) const {
    // Built aside and stored when complete: the children may compose hundreds of
    // texts themselves, and a slot taken first could come round again meanwhile.
    std::string text;
    for (const auto& child : m_children) text += child->evaluate(variables);
    return getOwner()->getManager()->storeResult(std::move(text));
}

}  // namespace Translation
