#pragma once
// A variable set written as Lua source, for the chunk in front of a snippet:
//   Vars = { }
//   local Count = 3;
//   Vars.Count = 3;
//   local Name = "a \"b\"";
//   Vars.Name = "a \"b\"";
// Only the set's own entries, in name order. Values are always safe Lua: texts
// are quoted with quotes, backslashes and control bytes escaped; only plain
// decimal numbers are written bare. Names that are not Lua identifiers (reserved
// words and "Vars" included) are left out.
#include <string>

namespace Translation {

class Variables;

void writeLuaVariables(const Variables& variables, std::string& out);

// [A-Za-z_][A-Za-z0-9_]*, not a reserved word of Lua 5.1.
bool isLuaIdentifier(const std::string& name);
// -?digits[.digits][(e|E)[+|-]digits]
bool isPlainDecimalNumber(const std::string& text);
// The text as a double-quoted Lua string literal.
std::string quoteLuaString(const std::string& text);

}  // namespace Translation
