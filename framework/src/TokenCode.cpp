/*
 * Evaluates the inner token to code text, copies it, and returns what the owner's manager makes of
 * it.
 */
#include "framework/TranslationToken.h"

#include "framework/Translation.h"
#include "framework/TranslationManager.h"

namespace Translation {

const std::string& TokenCode::evaluate(const Variables& variables) const {
    const std::string code = m_inner->evaluate(variables);
    return getOwner()->getManager()->evaluateCode(variables, code);
}

}  // namespace Translation
