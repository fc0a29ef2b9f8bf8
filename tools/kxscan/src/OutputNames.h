#pragma once
// How kxscan names what it writes into the output folder: a name from the medium
// made harmless, the numbered variant of a taken name, and the names a find has
// while it is written and when it is kept as partial.
#include <string>

namespace KxScan {

// One path component as the medium gave it: separators, NUL and other control
// characters (newline, ESC, BEL, DEL) become '_'; "." and ".." and the empty name
// get a leading '_'.
std::string cleanComponent(std::string name);
// "name~N.ext" for "name.ext" (a leading dot does not start an extension).
std::string numberedName(const std::string& name, unsigned n);
// The name a find is written under until it is whole.
std::string temporaryName(const std::string& name);
// "name.partial.ext": the data is all there but the find is not whole.
std::string partialName(const std::string& name);

}  // namespace KxScan
