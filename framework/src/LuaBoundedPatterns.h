#pragma once
// string.find, string.match, string.gmatch (also as string.gfind) and
// string.gsub with Lua 5.1's pattern language, bounded: the matcher nests at
// most kMaxMatchDepth calls deep ("pattern too complex" past it) and every step
// it takes is charged to the state's instruction budget (LUAVM::chargeWork), so
// a backtracking pattern ends with "instruction limit exceeded" like a loop.
//
// Frames here hold no C++ objects: Lua's errors unwind them with longjmp.
struct lua_State;

namespace LuaPatterns {

constexpr int kMaxMatchDepth = 200;

// Replaces the four functions in the string table at the top of the stack.
void replaceInStringTable(lua_State* state);

}  // namespace LuaPatterns
