/*
 * Evaluates the inner token to a name and resolves it in the passed variables first, then in the
 * manager's globals; an unknown name yields a visible "[UDV:name]".
 */
#include "framework/TranslationToken.h"

#include "framework/Translation.h"
#include "framework/TranslationManager.h"

namespace Translation {

const std::string& TokenVariable::evaluate(const Variables& variables) const {
    TranslationManager* manager = getOwner()->getManager();
    const std::string name = m_inner->evaluate(variables);
    if (variables.has(name)) return variables.get(name);
    const Variables& globals = manager->getGlobalVariables();
    if (globals.has(name)) return globals.get(name);
    return manager->storeResult("[UDV:" + name + "]");
}

}  // namespace Translation
