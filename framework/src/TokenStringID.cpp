/*
 * Evaluates the inner token to an ID and looks that string up in the owner.
 */
#include "framework/TranslationToken.h"

#include "framework/Translation.h"

namespace Translation {

const std::string& TokenStringID::evaluate(const Variables& variables) const {
    const std::string id = m_inner->evaluate(variables);
    return getOwner()->lookup(id, variables);
}

}  // namespace Translation
