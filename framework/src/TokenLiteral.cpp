/*
 * Returns the stored text itself; the variables play no part.
 */
#include "framework/TranslationToken.h"

namespace Translation {

const std::string& TokenLiteral::evaluate(const Variables&) const { return m_text; }

}  // namespace Translation
