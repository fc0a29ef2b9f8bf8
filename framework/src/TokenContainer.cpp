#include "framework/TranslationToken.h"

#include "framework/Translation.h"
#include "framework/TranslationManager.h"

namespace Translation {

const std::string& TokenContainer::evaluate(const Variables& variables) const {
    // Built aside and stored when complete: the children may compose hundreds of
    // texts themselves, and a slot taken first could come round again meanwhile.
    // An expansion past its limits stops here, marked.
    TranslationManager* manager = getOwner()->getManager();
    std::string text;
    for (const auto& child : m_children) {
        if (manager->isExpansionExhausted()) {
            text += TranslationManager::kTextTooLong;
            break;
        }
        text += child->evaluate(variables);
    }
    return manager->storeResult(std::move(text));
}

}  // namespace Translation
