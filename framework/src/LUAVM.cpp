#include "framework/LUAVM.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lua.hpp>

#include "framework/Log.h"
#include "LuaBoundedPatterns.h"
#include "StreamText.h"
#include "framework/RandomAccessStream.h"

namespace {

// Each block carries its capacity in front; 16 bytes keep Lua's data aligned as
// the system allocator aligns it.
constexpr size_t kBlockHeader = 16;

// The value at `index` as text: a string, a number converted; else empty.
std::string textAt(lua_State* state, int index) {
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return {};
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return text ? std::string(text, length) : std::string();
}

// Globals are read and written raw outside protected mode: a metatable that a
// script put on the globals table could otherwise raise an error there, which
// would end the process.
void pushGlobal(lua_State* state, const std::string& name) {
    lua_pushlstring(state, name.data(), name.size());
    lua_rawget(state, LUA_GLOBALSINDEX);
}

// Instructions between two calls of the counting hook.
constexpr int kHookInterval = 1000;

// Bytes a C function may copy, or Lua code allocate, for one instruction of the
// budget: building strings (a concatenation in a loop copies the whole text each
// time) is work the instruction count does not see.
constexpr uint64_t kBytesPerInstruction = 64;

// string.rep that refuses a result beyond the memory limit before building it
// and charges the copying to the budget; the library's own loops without end
// over an empty string or a huge count.
int boundedRepeat(lua_State* state) {
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const lua_Integer count = luaL_checkinteger(state, 2);
    if (count <= 0 || length == 0) {
        lua_pushliteral(state, "");
        return 1;
    }
    if (static_cast<uint64_t>(count) > LUAVM::kMemoryLimit / length) return luaL_error(state, "string.rep result too large");
    LUAVM::chargeWork(state, static_cast<uint64_t>(count) * length / kBytesPerInstruction + 1);
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (lua_Integer i = 0; i < count; ++i) luaL_addlstring(&buffer, text, length);
    luaL_pushresult(&buffer);
    return 1;
}

void openLibrary(lua_State* state, lua_CFunction open, const char* name) {
    lua_pushcfunction(state, open);
    lua_pushstring(state, name);
    lua_call(state, 1, 0);
}

// Sets `field` of the table at the top of the stack to nil.
void removeField(lua_State* state, const char* field) {
    lua_pushnil(state);
    lua_setfield(state, -2, field);
}

// The libraries texts need, and nothing that reaches files, processes, other
// code or the collector.
int openLibraries(lua_State* state) {
    openLibrary(state, luaopen_base, "");
    openLibrary(state, luaopen_table, LUA_TABLIBNAME);
    openLibrary(state, luaopen_string, LUA_STRLIBNAME);
    openLibrary(state, luaopen_math, LUA_MATHLIBNAME);
    openLibrary(state, luaopen_os, LUA_OSLIBNAME);

    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (const char* name : {"dofile", "loadfile", "load", "loadstring", "require", "module", "collectgarbage",
                             "gcinfo", "newproxy", "print", "coroutine", "package"})
        removeField(state, name);
    lua_pop(state, 1);

    // A new os table with the clock and date functions only.
    lua_getglobal(state, LUA_OSLIBNAME);
    lua_createtable(state, 0, 3);
    for (const char* name : {"date", "time", "clock"}) {
        lua_getfield(state, -2, name);
        lua_setfield(state, -2, name);
    }
    lua_setglobal(state, LUA_OSLIBNAME);
    lua_pop(state, 1);

    lua_getglobal(state, LUA_STRLIBNAME);
    removeField(state, "dump");
    lua_pushcfunction(state, &boundedRepeat);
    lua_setfield(state, -2, "rep");
    LuaPatterns::replaceInStringTable(state);
    lua_pop(state, 1);

    // What the libraries registered for require.
    lua_pushnil(state);
    lua_setfield(state, LUA_REGISTRYINDEX, "_LOADED");
    return 0;
}

LUAVM* owner(lua_State* state) {
    void* user = nullptr;
    lua_getallocf(state, &user);
    return static_cast<LUAVM*>(user);
}

// Sets a flag for the life of the object and puts the old value back.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagScope() { m_flag = m_old; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

}  // namespace

LUAVM::Budget::Budget(LUAVM& vm) : m_vm(vm) { m_vm.enterBudget(); }

LUAVM::Budget::~Budget() { m_vm.leaveBudget(); }

LUAVM::LUAVM() { open(); }

LUAVM::~LUAVM() { close(); }

void LUAVM::reset() {
    close();
    open();
}

void LUAVM::open() {
    m_memoryUsed = 0;
    m_memoryLimited = false;
    m_state = lua_newstate(&LUAVM::allocate, this);
    if (!m_state) {
        KX_LOG(Log::llError) << "Could not create lua state";
        return;
    }
    lua_atpanic(m_state, &LUAVM::panic);
    lua_sethook(m_state, &LUAVM::countInstructions, LUA_MASKCOUNT, kHookInterval);
    // The libraries open in protected mode: running out of memory there is an
    // error like any other, not a panic.
    if (lua_cpcall(m_state, &openLibraries, nullptr) != 0) {
        KX_LOG(Log::llError) << "Could not open lua libraries: " << textAt(m_state, -1);
        close();
    }
}

void LUAVM::close() {
    if (m_state) lua_close(m_state);
    m_state = nullptr;
    m_functions.clear();
}

void* LUAVM::allocate(void* user, void* block, size_t oldSize, size_t newSize) {
    auto* vm = static_cast<LUAVM*>(user);
    uint8_t* base = block ? static_cast<uint8_t*>(block) - kBlockHeader : nullptr;
    size_t capacity = 0;
    if (base) std::memcpy(&capacity, base, sizeof capacity);
    if (newSize == 0) {
        vm->m_memoryUsed -= capacity;
        ::operator delete(base);
        return nullptr;
    }
    if (base && capacity >= newSize) return block;  // blocks never shrink, so shrinking never fails
    if (newSize > std::numeric_limits<size_t>::max() - kBlockHeader) return nullptr;
    // Outside protected calls a failure would end the process: the limit holds
    // only while Lua code runs.
    if (vm->m_memoryLimited && vm->m_memoryUsed - capacity + newSize > kMemoryLimit) return nullptr;
    // Null tells Lua that memory ran out; it raises its memory error itself.
    auto* fresh = static_cast<uint8_t*>(::operator new(newSize + kBlockHeader, std::nothrow));
    if (!fresh) return nullptr;
    std::memcpy(fresh, &newSize, sizeof newSize);
    vm->m_memoryUsed += newSize - capacity;
    if (vm->m_memoryLimited) vm->chargeAllocation(newSize - capacity);
    if (base) {
        std::memcpy(fresh + kBlockHeader, block, oldSize < capacity ? oldSize : capacity);
        ::operator delete(base);
    }
    return fresh + kBlockHeader;
}

void LUAVM::countInstructions(lua_State* state, lua_Debug*) { chargeWork(state, kHookInterval); }

void LUAVM::chargeWork(lua_State* state, uint64_t units) {
    LUAVM* vm = owner(state);
    vm->m_instructions += units;
    const bool overTime = std::chrono::steady_clock::now() - vm->m_budgetStart > vm->m_timeLimit;
    if (vm->m_instructions <= kInstructionLimit && !overTime) return;
    // From here every instruction fails until the budget ends: a pcall in the
    // script catches the error but cannot run on.
    vm->m_instructions = kInstructionLimit + 1;
    lua_sethook(state, &LUAVM::countInstructions, LUA_MASKCOUNT, 1);
    if (overTime)
        lua_pushliteral(state, "time limit exceeded");
    else
        lua_pushliteral(state, "instruction limit exceeded");
    lua_error(state);
}

void LUAVM::chargeAllocation(size_t bytes) {
    m_instructions += bytes / kBytesPerInstruction;
    // No error can be raised from the allocator: the next instruction does it.
    if (m_instructions > kInstructionLimit && m_state) lua_sethook(m_state, &LUAVM::countInstructions, LUA_MASKCOUNT, 1);
}

void LUAVM::enterBudget() {
    if (m_budgetDepth++ == 0) {
        m_instructions = 0;
        m_budgetStart = std::chrono::steady_clock::now();
        if (m_state) lua_sethook(m_state, &LUAVM::countInstructions, LUA_MASKCOUNT, kHookInterval);
    }
}

int LUAVM::protectedCall(int arguments, int results) {
    int status = 0;
    {
        FlagScope limited(m_memoryLimited, true);
        status = lua_pcall(m_state, arguments, results, 0);
    }
    // What a failed run left behind goes before the next run starts (without
    // the limit: the collector may allocate while it shrinks its tables).
    if (status != 0) {
        FlagScope unlimited(m_memoryLimited, false);
        lua_gc(m_state, LUA_GCCOLLECT, 0);
    }
    return status;
}

int LUAVM::panic(lua_State* state) {
    // An error outside protected mode: Lua cannot go on, and returning would let
    // it call exit(). Nothing may unwind from here.
    try {
        LogEntry entry(__FILE__, __LINE__, Log::llError);
        entry << "Lua panic: " << textAt(state, -1);
        Log::writeToDebugger(entry);
    } catch (...) {
    }
    std::abort();
}

bool LUAVM::loadFile(Utils::RandomAccessStream& stream) {
    if (!m_state) return false;
    std::string source;
    if (!Utils::readWholeStream(stream, source)) {
        KX_LOG(Log::llError) << "Could not read lua source";
        return false;
    }
    return loadBuffer(source);
}

bool LUAVM::loadBuffer(const std::string& source) {
    if (!m_state) return false;
    if (source.empty()) return true;
    Budget budget(*this);
    FlagScope unlimited(m_memoryLimited, false);
    const int top = lua_gettop(m_state);
    KX_LOG(Log::llDebug) << "Loading lua source.";
    if (luaL_loadbuffer(m_state, source.data(), source.size(), "?") != 0) {
        KX_LOG(Log::llError) << "Error loading lua buffer: " << textAt(m_state, -1);
        lua_settop(m_state, top);
        return false;
    }
    if (protectedCall(0, 0) != 0) {
        KX_LOG(Log::llError) << "Error executing lua buffer: " << textAt(m_state, -1);
        lua_settop(m_state, top);
        return false;
    }
    lua_settop(m_state, top);
    return true;
}

bool LUAVM::registerFunction(const std::string& name, LUA::LUACallback* callback) {
    if (!m_state || !callback || m_functions.count(name)) return false;
    FlagScope unlimited(m_memoryLimited, false);
    lua_pushlstring(m_state, name.data(), name.size());
    lua_pushlightuserdata(m_state, this);
    lua_pushlstring(m_state, name.data(), name.size());
    lua_pushcclosure(m_state, &LUAVM::dispatch, 2);
    lua_rawset(m_state, LUA_GLOBALSINDEX);
    m_functions.emplace(name, callback);
    return true;
}

bool LUAVM::unregisterFunction(const std::string& name) {
    if (!m_functions.erase(name)) return false;
    if (m_state) {
        FlagScope unlimited(m_memoryLimited, false);
        lua_pushlstring(m_state, name.data(), name.size());
        lua_pushnil(m_state);
        lua_rawset(m_state, LUA_GLOBALSINDEX);
    }
    return true;
}

bool LUAVM::callFunction(const std::string& name, const std::vector<std::string>& arguments, std::string& result) {
    if (!m_state) return false;
    Budget budget(*this);
    FlagScope unlimited(m_memoryLimited, false);
    const int top = lua_gettop(m_state);
    if (!lua_checkstack(m_state, static_cast<int>(arguments.size()) + 2)) {
        result = "too many arguments";
        return false;
    }
    pushGlobal(m_state, name);
    for (const std::string& argument : arguments) lua_pushlstring(m_state, argument.data(), argument.size());
    const int status = protectedCall(static_cast<int>(arguments.size()), 1);
    result = textAt(m_state, -1);
    lua_settop(m_state, top);
    return status == 0;
}

bool LUAVM::runOneShot(const std::string& code, std::string& result) {
    if (!m_state) return false;
    Budget budget(*this);
    FlagScope unlimited(m_memoryLimited, false);
    const int top = lua_gettop(m_state);
    const std::string source = "function oneShotFunction()\n" + code + "\nend\n";
    if (luaL_loadbuffer(m_state, source.data(), source.size(), "?") != 0) {
        KX_LOG(Log::llError) << "Error loading lua buffer";
        KX_LOG(Log::llError) << source;
        lua_settop(m_state, top);
        return false;
    }
    if (protectedCall(0, 0) != 0) {
        // Defining the function ran out of budget or memory: that is the result.
        result = textAt(m_state, -1);
        KX_LOG(Log::llError) << "Error executing lua buffer";
        KX_LOG(Log::llError) << source;
        lua_settop(m_state, top);
        return false;
    }
    pushGlobal(m_state, "oneShotFunction");
    const int status = protectedCall(0, 1);
    result = textAt(m_state, -1);
    lua_settop(m_state, top);
    if (status != 0) {
        KX_LOG(Log::llError) << "Lua result: " << status;
        KX_LOG(Log::llError) << "Return value: " << result;
        KX_LOG(Log::llError) << source;
        return false;
    }
    return true;
}

int LUAVM::dispatch(lua_State* state) {
    // No C++ object lives in this frame: lua_error and a failed push unwind it
    // with longjmp.
    auto* vm = static_cast<LUAVM*>(lua_touserdata(state, lua_upvalueindex(1)));
    if (!vm->runCallback(state)) {
        lua_pushlstring(state, vm->m_callResult.data(), vm->m_callResult.size());
        return lua_error(state);
    }
    switch (vm->m_callResultType) {
    case LUA::LUAValue::ltText:
        lua_pushlstring(state, vm->m_callResult.data(), vm->m_callResult.size());
        break;
    case LUA::LUAValue::ltInteger:
    case LUA::LUAValue::ltFloat:
        lua_pushnumber(state, vm->m_callResultNumber);
        break;
    default:
        lua_pushnil(state);
        break;
    }
    return 1;
}

bool LUAVM::runCallback(lua_State* state) {
    m_callResultType = LUA::LUAValue::ltNone;
    try {
        size_t nameLength = 0;
        const char* namePointer = lua_tolstring(state, lua_upvalueindex(2), &nameLength);
        const std::string name(namePointer ? namePointer : "", namePointer ? nameLength : 0);
        auto found = m_functions.find(name);
        if (found == m_functions.end()) return true;  // unregistered meanwhile: nil

        std::vector<LUA::LUAValue> arguments;
        const int count = lua_gettop(state);
        for (int i = 1; i <= count; ++i) {
            const int type = lua_type(state, i);
            if (type == LUA_TNUMBER || (type == LUA_TSTRING && lua_isnumber(state, i))) {
                const double value = lua_tonumber(state, i);
                const double whole = std::trunc(value);
                if (std::fabs(value - whole) < 0.01 && whole >= std::numeric_limits<int64_t>::min() &&
                    whole <= static_cast<double>(std::numeric_limits<int64_t>::max() / 2))
                    arguments.push_back(
                        LUA::LUAValue::makeInteger(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)))));
                else
                    arguments.push_back(LUA::LUAValue::makeFloat(static_cast<float>(value)));
            } else if (type == LUA_TSTRING) {
                size_t length = 0;
                const char* text = lua_tolstring(state, i, &length);  // a string: no conversion, no allocation
                arguments.push_back(LUA::LUAValue::makeText(std::string(text, length)));
            } else {
                arguments.emplace_back();
            }
        }

        LUA::LUAValue result;
        found->second->call(result, arguments);
        m_callResultType = result.type;
        m_callResult = std::move(result.text);
        m_callResultNumber = result.type == LUA::LUAValue::ltInteger ? result.integer : result.number;
        return true;
    } catch (const std::exception& error) {
        try {
            m_callResult = error.what();
        } catch (...) {
            m_callResult.clear();
        }
    } catch (...) {
        m_callResult.clear();
    }
    return false;
}
