/*
 * Runs Lua patterns with a recursive backtracking matcher. Except for a plain search, find, match,
 * gmatch and gsub prepare a MatchState, reset its capture level before each start position and
 * call match(), which returns the end of the match or null. match() guards the nesting and hands
 * over to matchItem(), which walks the pattern and comes back into match() wherever it may have to
 * back up. Steps and captures gather in the MatchState: steps go to the budget in chunks with the
 * rest charged at the end, and captures are pushed to Lua from there.
 */
#include "LuaBoundedPatterns.h"

#include <cctype>
#include <cstddef>
#include <cstring>

#include <lua.hpp>

#include "framework/LUAVM.h"

namespace LuaPatterns {

namespace {

constexpr char kEscape = '%';
// A pattern for find() with none of these characters is searched for as plain text.
constexpr const char* kSpecials = "^$*+?.([%-";
// Both markers are negative, so they cannot be mistaken for a real length, which is zero or more.
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Steps counted locally before they are charged to the budget.
constexpr unsigned kChargeChunk = 4096;

// The source pointers point into a Lua string, so that string must stay reachable from Lua for as
// long as the state is in use.
struct MatchState {
    const char* sourceInit;
    const char* sourceEnd;
    lua_State* state;
    int level;  // captures opened
    int depth;  // nested match calls left
    unsigned steps;  // not yet charged
    struct {
        const char* init;
        // The byte count once the capture is closed, until then kCaptureUnfinished;
        // kCapturePosition for "()".
        ptrdiff_t length;
    } capture[LUA_MAXCAPTURES];
};

// The ctype functions need values from 0 to 255, and a plain char may be negative. Set ranges are
// compared in the same unsigned order.
inline int byte(char c) { return static_cast<unsigned char>(c); }

// Calls into the budget only once a chunk is full: with 4095 steps pending, one more charges 4096
// and the count starts again at 0. The count is cleared first because chargeWork can leave through
// a Lua error.
void charge(MatchState* ms, unsigned steps) {
    ms->steps += steps;
    if (ms->steps < kChargeChunk) return;
    const unsigned due = ms->steps;
    ms->steps = 0;
    LUAVM::chargeWork(ms->state, due);
}

// Charges the steps still below a full chunk. Without it, a script making many short searches
// would not pay for them.
void chargeRest(MatchState* ms) {
    const unsigned due = ms->steps;
    ms->steps = 0;
    if (due) LUAVM::chargeWork(ms->state, due);
}

void prepare(MatchState* ms, lua_State* state, const char* source, size_t length) {
    ms->state = state;
    ms->sourceInit = source;
    ms->sourceEnd = source + length;
    ms->level = 0;
    ms->depth = kMaxMatchDepth;
    ms->steps = 0;
}

// l comes in as the digit character, so '1' becomes index 0. '0' becomes -1 and is refused, as is
// a capture that is not opened yet or still open.
int checkCapture(MatchState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].length == kCaptureUnfinished)
        return luaL_error(ms->state, "invalid capture index");
    return l;
}

// Looks from the last opened capture back, so a ")" closes the innermost open one: in "(a(b))" the
// first ")" closes index 1 and the second index 0.
int captureToClose(MatchState* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].length == kCaptureUnfinished) return level;
    return luaL_error(ms->state, "invalid pattern capture");
}

// Returns the place just past the single item at p, where a repetition sign may stand: the '+' in
// "%d+", the '*' in "[a-z]*". The zero byte that ends a Lua string stops the scan of a malformed
// pattern.
const char* classEnd(MatchState* ms, const char* p) {
    switch (*p++) {
    case kEscape:
        if (*p == '\0') luaL_error(ms->state, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        // The first character is taken before the test for ']', so "[]]" is a set that holds a
        // closing bracket.
        do {  // up to the closing ']'
            if (*p == '\0') luaL_error(ms->state, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && *p != '\0') p++;  // an escape such as %]
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// The lower case of cl picks the test and its own case the sense: 'd' accepts digits, 'D'
// everything else. A character without a class stands for itself, so "%." matches just a dot.
int matchClass(int c, int cl) {
    int result;
    switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = (c == 0); break;
    default: return cl == c;
    }
    return std::islower(cl) ? result : !result;
}

// p is at the '[' and ec at the closing ']'. sign is the answer for a hit: 1 for a plain set, 0
// after '^', where running through without a hit gives 1.
int matchBracketClass(int c, const char* p, const char* ec) {
    int sign = 1;
    if (*(p + 1) == '^') {
        sign = 0;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (matchClass(c, byte(*p))) return sign;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            // p moves to the end of the range, which leaves its start at p - 2. A '-' right before
            // the closing bracket, as in "[a-]", forms no range and counts as itself.
            p += 2;
            if (byte(*(p - 2)) <= c && c <= byte(*p)) return sign;
        } else if (byte(*p) == c) {
            return sign;
        }
    }
    return !sign;
}

// Tests one byte against one item. ep is what classEnd() returned for p, so for a set ep - 1 is
// its closing bracket.
int singleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
    case '.': return 1;
    case kEscape: return matchClass(c, byte(*(p + 1)));
    case '[': return matchBracketClass(c, p, ep - 1);
    default: return byte(*p) == c;
    }
}

const char* match(MatchState* ms, const char* s, const char* p);

// p is at the two delimiters after "%b". For "%b()" on "(a(b)c)d" the depth runs 1, 2, 1, 0 and
// the result points to the 'd'.
const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms->state, "unbalanced pattern");
    if (s >= ms->sourceEnd || *s != *p) return nullptr;
    const char open = *p;
    const char close = *(p + 1);
    int depth = 1;
    const char* start = s;
    while (++s < ms->sourceEnd) {
        // Tested before the opening one, so with two equal delimiters the next occurrence closes
        // the pair instead of nesting.
        if (*s == close) {
            if (--depth == 0) {
                charge(ms, static_cast<unsigned>(s - start));
                return s + 1;
            }
        } else if (*s == open) {
            depth++;
        }
    }
    charge(ms, static_cast<unsigned>(s - start));
    return nullptr;
}

// Counts how many bytes in a row fit, then tries the rest of the pattern after them. For "a*ab" on
// "aaab" it counts 3, fails to find "ab" at the 'b', gives one 'a' back and succeeds with 2. With
// i at 0 the rest is tried with no repetition at all.
const char* maxExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (s + i < ms->sourceEnd && singleMatch(byte(*(s + i)), p, ep)) i++;
    charge(ms, static_cast<unsigned>(i));
    // The longest repetition first, then one fewer each time.
    while (i >= 0) {
        if (const char* result = match(ms, s + i, ep + 1)) return result;
        i--;
    }
    return nullptr;
}

// Tries the rest of the pattern first and takes another byte only when that fails, so "<.->" on
// "<a><b>" ends at the first '>'.
const char* minExpand(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* result = match(ms, s, ep + 1)) return result;
        if (s < ms->sourceEnd && singleMatch(byte(*s), p, ep))
            s++;  // one repetition more
        else
            return nullptr;
    }
}

// The rest of the pattern is matched from in here, with the new capture in place. When it fails,
// the level goes back down, so the next alternative finds the captures as they were.
const char* startCapture(MatchState* ms, const char* s, const char* p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= LUA_MAXCAPTURES) luaL_error(ms->state, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].length = what;
    ms->level = level + 1;
    const char* result = match(ms, s, p);
    if (!result) ms->level--;
    return result;
}

// Closes the capture for as long as the rest is tried and opens it again on failure. Otherwise a
// later attempt with another length would find no open capture for its ")".
const char* endCapture(MatchState* ms, const char* s, const char* p) {
    const int l = captureToClose(ms);
    ms->capture[l].length = s - ms->capture[l].init;
    const char* result = match(ms, s, p);
    if (!result) ms->capture[l].length = kCaptureUnfinished;
    return result;
}

// Matches the text of an earlier capture again. A position capture has length -2, which becomes a
// huge size_t, so the length test fails before memcmp runs. The charge is capped at one chunk for
// the same reason.
const char* matchCapture(MatchState* ms, const char* s, int l) {
    l = checkCapture(ms, l);
    const size_t length = static_cast<size_t>(ms->capture[l].length);
    charge(ms, static_cast<unsigned>(length < kChargeChunk ? length : kChargeChunk));
    if (static_cast<size_t>(ms->sourceEnd - s) >= length && std::memcmp(ms->capture[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

const char* matchItem(MatchState* ms, const char* s, const char* p);

// Every call is one step of the budget and one level of the depth limit.
const char* match(MatchState* ms, const char* s, const char* p) {
    // Starting from 200, the 200th nested call brings the count to 0 and the 201st raises the
    // error. It goes up again on return, so it measures nesting and not the total number of calls.
    if (ms->depth-- == 0) luaL_error(ms->state, "pattern too complex");
    const char* result = matchItem(ms, s, p);
    ms->depth++;
    return result;
}

// Matches the pattern from p at s. Items with one way to go on jump back to init instead of
// recursing, so a long run of plain characters costs steps but no depth. Captures, '?' and the
// repetitions go through match(), because they must regain control when the rest fails.
const char* matchItem(MatchState* ms, const char* s, const char* p) {
init:
    charge(ms, 1);
    switch (*p) {
    case '(':
        if (*(p + 1) == ')') return startCapture(ms, s, p + 2, kCapturePosition);
        return startCapture(ms, s, p + 1, kCaptureUnfinished);
    case ')':
        return endCapture(ms, s, p + 1);
    case kEscape:
        switch (*(p + 1)) {
        case 'b':
            s = matchBalance(ms, s, p + 2);
            if (!s) return nullptr;
            // Past "%b" and its two delimiters.
            p += 4;
            goto init;
        case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms->state, "missing '[' after '%%f' in pattern");
            const char* ep = classEnd(ms, p);
            // The frontier takes no bytes: it matches where the byte before is outside the set and
            // the one here is inside. Both ends of the text count as a zero byte, so "%f[%a]"
            // matches at the start of "word".
            const char previous = s == ms->sourceInit ? '\0' : *(s - 1);
            const char current = s < ms->sourceEnd ? *s : '\0';
            if (matchBracketClass(byte(previous), p, ep - 1) || !matchBracketClass(byte(current), p, ep - 1))
                return nullptr;
            p = ep;
            goto init;
        }
        default:
            // A digit refers back to a capture; other characters after the escape are left to the
            // single-item case.
            if (std::isdigit(byte(*(p + 1)))) {
                s = matchCapture(ms, s, byte(*(p + 1)));
                if (!s) return nullptr;
                p += 2;
                goto init;
            }
            goto single;
        }
    case '\0':
        // The pattern is used up, so s is the end of the match.
        return s;
    case '$':
        // Only as the last character does '$' mean the end of the text; elsewhere it is matched as
        // itself.
        if (*(p + 1) == '\0') return s == ms->sourceEnd ? s : nullptr;
        goto single;
    default:
    single: {
        const char* ep = classEnd(ms, p);
        // A byte that does not fit is no failure yet: '?', '*' and '-' also accept no repetition.
        const int m = s < ms->sourceEnd && singleMatch(byte(*s), p, ep);
        switch (*ep) {
        case '?': {
            const char* result;
            // With the byte first; if the rest fails then, the item is skipped and the rest tried
            // from the same s.
            if (m && (result = match(ms, s + 1, ep + 1)) != nullptr) return result;
            p = ep + 1;
            goto init;
        }
        case '*':
            return maxExpand(ms, s, p, ep);
        case '+':
            // The one required byte is already matched, so the expansion starts behind it and may
            // count 0.
            return m ? maxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return minExpand(ms, s, p, ep);
        default:
            if (!m) return nullptr;
            s++;
            p = ep;
            goto init;
        }
    }
    }
}

// Index 0 without any capture stands for the whole match from s to e; other indexes past the level
// are an error. A position capture pushes a number counted from 1, so "()" before the third byte
// gives 3.
void pushOneCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->state, s, static_cast<size_t>(e - s));  // the whole match
        else
            luaL_error(ms->state, "invalid capture index");
        return;
    }
    const ptrdiff_t length = ms->capture[i].length;
    if (length == kCaptureUnfinished) luaL_error(ms->state, "unfinished capture");
    if (length == kCapturePosition)
        lua_pushinteger(ms->state, ms->capture[i].init - ms->sourceInit + 1);
    else
        lua_pushlstring(ms->state, ms->capture[i].init, static_cast<size_t>(length));
}

// Returns how many values it pushed. A null s suppresses the whole match: find() passes it because
// its two positions already describe that.
int pushCaptures(MatchState* ms, const char* s, const char* e) {
    const int count = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->state, count, "too many captures");
    for (int i = 0; i < count; i++) pushOneCapture(ms, i, s, e);
    return count;
}

// A negative position counts from the end: with length 5, -1 becomes 5, while -7 becomes -1 and
// then 0.
ptrdiff_t relativePosition(ptrdiff_t position, size_t length) {
    if (position < 0) position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

int findAux(lua_State* state, bool find) {
    size_t sourceLength = 0;
    size_t patternLength = 0;
    const char* source = luaL_checklstring(state, 1, &sourceLength);
    const char* pattern = luaL_checklstring(state, 2, &patternLength);
    // Becomes an offset from 0 and is then held between 0 and the text's length, so a start past
    // the end still lets an empty pattern match there.
    ptrdiff_t init = relativePosition(luaL_optinteger(state, 3, 1), sourceLength) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > sourceLength)
        init = static_cast<ptrdiff_t>(sourceLength);
    if (find && (lua_toboolean(state, 4) || std::strpbrk(pattern, kSpecials) == nullptr)) {
        // A plain search, linear in the text.
        LUAVM::chargeWork(state, (sourceLength - static_cast<size_t>(init)) / 16 + 1);
        const void* found = patternLength == 0 ? source + init
                                                : memmem(source + init, sourceLength - static_cast<size_t>(init),
                                                         pattern, patternLength);
        if (found) {
            const ptrdiff_t at = static_cast<const char*>(found) - source;
            // Lua counts from 1 and includes the last byte: offset 2 and length 3 give 3 and 5. An
            // empty pattern at offset 0 gives 1 and 0.
            lua_pushinteger(state, at + 1);
            lua_pushinteger(state, at + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
    } else {
        MatchState ms;
        prepare(&ms, state, source, sourceLength);
        const bool anchor = *pattern == '^';
        if (anchor) pattern++;
        const char* s1 = source + init;
        // The end of the text is tried as a start as well, since a pattern may match nothing
        // there. An anchored pattern gets the first start only.
        do {
            ms.level = 0;
            if (const char* result = match(&ms, s1, pattern)) {
                chargeRest(&ms);
                if (find) {
                    lua_pushinteger(state, s1 - source + 1);
                    lua_pushinteger(state, result - source);
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, result);
            }
        } while (s1++ < ms.sourceEnd && !anchor);
        chargeRest(&ms);
    }
    lua_pushnil(state);
    return 1;
}

int find(lua_State* state) { return findAux(state, true); }

int matchFunction(lua_State* state) { return findAux(state, false); }

// One round of the iterator. The upvalues are the text, the pattern and the offset to search from,
// which is the only thing kept between calls. Returning no value ends the loop. A leading '^' is
// not taken off here, so it is matched as a character.
int gmatchNext(lua_State* state) {
    size_t length = 0;
    const char* source = lua_tolstring(state, lua_upvalueindex(1), &length);
    const char* pattern = lua_tostring(state, lua_upvalueindex(2));
    MatchState ms;
    prepare(&ms, state, source, length);
    for (const char* from = source + static_cast<size_t>(lua_tointeger(state, lua_upvalueindex(3)));
         from <= ms.sourceEnd; from++) {
        ms.level = 0;
        if (const char* end = match(&ms, from, pattern)) {
            chargeRest(&ms);
            // An empty match at the very end stores the length plus one, so the next call starts
            // past sourceEnd and finishes.
            lua_Integer next = end - source;
            if (end == from) next++;  // an empty match: go on one further
            lua_pushinteger(state, next);
            lua_replace(state, lua_upvalueindex(3));
            return pushCaptures(&ms, from, end);
        }
    }
    chargeRest(&ms);
    return 0;
}

int gmatch(lua_State* state) {
    // These checks also turn numbers into strings in place, so the closure's upvalues are strings.
    luaL_checkstring(state, 1);
    luaL_checkstring(state, 2);
    // Extra arguments must go, because the closure takes the top three values: text, pattern and
    // offset.
    lua_settop(state, 2);
    lua_pushinteger(state, 0);
    lua_pushcclosure(state, &gmatchNext, 3);
    return 1;
}

// Writes the replacement text: "%0" inserts the whole match, "%1" to "%9" a capture, and an
// escaped character that is no digit inserts itself.
void addString(MatchState* ms, luaL_Buffer* buffer, const char* s, const char* e) {
    size_t length = 0;
    const char* replacement = lua_tolstring(ms->state, 3, &length);
    charge(ms, static_cast<unsigned>(length / 16 + 1));
    for (size_t i = 0; i < length; i++) {
        if (replacement[i] != kEscape) {
            luaL_addchar(buffer, replacement[i]);
            continue;
        }
        i++;  // the escape
        if (!std::isdigit(byte(replacement[i]))) {
            luaL_addchar(buffer, replacement[i]);
        } else if (replacement[i] == '0') {
            luaL_addlstring(buffer, s, static_cast<size_t>(e - s));
        } else {
            // '1' becomes index 0, which is the whole match when the pattern has no captures, so
            // "%1" then equals "%0".
            pushOneCapture(ms, replacement[i] - '1', s, e);
            luaL_addvalue(buffer);
        }
    }
}

// A text is expanded straight into the buffer. A function is called with the captures and a table
// is looked up by the first one, or by the whole match without captures; both leave one value on
// top of the stack, which luaL_addvalue takes off.
void addValue(MatchState* ms, luaL_Buffer* buffer, const char* s, const char* e) {
    lua_State* state = ms->state;
    switch (lua_type(state, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
        addString(ms, buffer, s, e);
        return;
    case LUA_TFUNCTION: {
        lua_pushvalue(state, 3);
        const int count = pushCaptures(ms, s, e);
        lua_call(state, count, 1);
        break;
    }
    case LUA_TTABLE:
        pushOneCapture(ms, 0, s, e);
        lua_gettable(state, 3);
        break;
    }
    if (!lua_toboolean(state, -1)) {  // nil or false: the original text stays
        lua_pop(state, 1);
        lua_pushlstring(state, s, static_cast<size_t>(e - s));
    } else if (!lua_isstring(state, -1)) {
        luaL_error(state, "invalid replacement value (a %s)", luaL_typename(state, -1));
    }
    luaL_addvalue(buffer);
}

int gsub(lua_State* state) {
    size_t sourceLength = 0;
    const char* source = luaL_checklstring(state, 1, &sourceLength);
    const char* pattern = luaL_checkstring(state, 2);
    const int replacementType = lua_type(state, 3);
    // A text of n bytes has at most n + 1 matches, the last an empty one at its end, so the
    // default never cuts the work short.
    const lua_Integer maxCount = luaL_optinteger(state, 4, static_cast<lua_Integer>(sourceLength) + 1);
    const bool anchor = *pattern == '^';
    if (anchor) pattern++;
    luaL_argcheck(state,
                  replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                      replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                  3, "string/function/table expected");
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    MatchState ms;
    prepare(&ms, state, source, sourceLength);
    lua_Integer count = 0;
    // Each round replaces a match or copies one byte. For "abc" with "x*" and "-", each start
    // matches nothing: "-" is added and then the byte, and the end adds a last "-", giving
    // "-a-b-c-" and 4.
    while (count < maxCount) {
        ms.level = 0;
        const char* end = match(&ms, source, pattern);
        if (end) {
            count++;
            addValue(&ms, &buffer, source, end);
        }
        if (end && end > source)
            source = end;  // past a match that is not empty
        else if (source < ms.sourceEnd)
            luaL_addchar(&buffer, *source++);
        else
            break;
        if (anchor) break;
    }
    chargeRest(&ms);
    // What was not looked at, after the count ran out or an anchored try, is copied as it is.
    luaL_addlstring(&buffer, source, static_cast<size_t>(ms.sourceEnd - source));
    luaL_pushresult(&buffer);
    lua_pushinteger(state, count);
    return 2;
}

}  // namespace

void replaceInStringTable(lua_State* state) {
    const luaL_Reg functions[] = {
        {"find", &find}, {"match", &matchFunction}, {"gmatch", &gmatch}, {"gfind", &gmatch}, {"gsub", &gsub},
    };
    // Each round leaves the table on top of the stack again, as the next one needs it.
    for (const luaL_Reg& function : functions) {
        lua_getfield(state, -1, function.name);
        const bool present = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (!present) continue;  // gfind only where the library has it
        lua_pushcfunction(state, function.func);
        lua_setfield(state, -2, function.name);
    }
}

}  // namespace LuaPatterns
