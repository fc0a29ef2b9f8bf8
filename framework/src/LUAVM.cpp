#include "framework/LUAVM.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <lua.hpp>

#include "framework/Log.h"
#include "framework/RandomAccessStream.h"
#include "StreamText.h"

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

int openLibraries(lua_State* state) {
    luaL_openlibs(state);
    return 0;
}

}  // namespace

LUAVM::LUAVM() { open(); }

LUAVM::~LUAVM() { close(); }

void LUAVM::reset() {
    close();
    open();
}

void LUAVM::open() {
    m_state = lua_newstate(&LUAVM::allocate, nullptr);
    if (!m_state) {
        KX_LOG(Log::llError) << "Could not create lua state";
        return;
    }
    lua_atpanic(m_state, &LUAVM::panic);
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

void* LUAVM::allocate(void*, void* block, size_t oldSize, size_t newSize) {
    uint8_t* base = block ? static_cast<uint8_t*>(block) - kBlockHeader : nullptr;
    if (newSize == 0) {
        ::operator delete(base);
        return nullptr;
    }
    size_t capacity = 0;
    if (base) {
        std::memcpy(&capacity, base, sizeof capacity);
        if (capacity >= newSize) return block;  // blocks never shrink, so shrinking never fails
    }
    if (newSize > std::numeric_limits<size_t>::max() - kBlockHeader) return nullptr;
    // Null tells Lua that memory ran out; it raises its memory error itself.
    auto* fresh = static_cast<uint8_t*>(::operator new(newSize + kBlockHeader, std::nothrow));
    if (!fresh) return nullptr;
    std::memcpy(fresh, &newSize, sizeof newSize);
    if (base) {
        std::memcpy(fresh + kBlockHeader, block, oldSize < capacity ? oldSize : capacity);
        ::operator delete(base);
    }
    return fresh + kBlockHeader;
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
    const int top = lua_gettop(m_state);
    KX_LOG(Log::llDebug) << "Loading lua source.";
    if (luaL_loadbuffer(m_state, source.data(), source.size(), "?") != 0) {
        KX_LOG(Log::llError) << "Error loading lua buffer: " << textAt(m_state, -1);
        lua_settop(m_state, top);
        return false;
    }
    if (lua_pcall(m_state, 0, 0, 0) != 0) {
        KX_LOG(Log::llError) << "Error executing lua buffer: " << textAt(m_state, -1);
        lua_settop(m_state, top);
        return false;
    }
    lua_settop(m_state, top);
    return true;
}

bool LUAVM::registerFunction(const std::string& name, LUA::LUACallback* callback) {
    if (!m_state || !callback || m_functions.count(name)) return false;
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
        lua_pushlstring(m_state, name.data(), name.size());
        lua_pushnil(m_state);
        lua_rawset(m_state, LUA_GLOBALSINDEX);
    }
    return true;
}

bool LUAVM::callFunction(const std::string& name, const std::vector<std::string>& arguments, std::string& result) {
    if (!m_state) return false;
    const int top = lua_gettop(m_state);
    if (!lua_checkstack(m_state, static_cast<int>(arguments.size()) + 2)) {
        result = "too many arguments";
        return false;
    }
    pushGlobal(m_state, name);
    for (const std::string& argument : arguments) lua_pushlstring(m_state, argument.data(), argument.size());
    const int status = lua_pcall(m_state, static_cast<int>(arguments.size()), 1, 0);
    result = textAt(m_state, -1);
    lua_settop(m_state, top);
    return status == 0;
}

bool LUAVM::runOneShot(const std::string& code, std::string& result) {
    if (!m_state) return false;
    const int top = lua_gettop(m_state);
    const std::string source = "function oneShotFunction()\n" + code + "\nend\n";
    if (luaL_loadbuffer(m_state, source.data(), source.size(), "?") != 0) {
        KX_LOG(Log::llError) << "Error loading lua buffer";
        KX_LOG(Log::llError) << source;
        lua_settop(m_state, top);
        return false;
    }
    if (lua_pcall(m_state, 0, 0, 0) != 0) {
        KX_LOG(Log::llError) << "Error executing lua buffer";
        KX_LOG(Log::llError) << source;
        lua_settop(m_state, top);
        return false;
    }
    pushGlobal(m_state, "oneShotFunction");
    const int status = lua_pcall(m_state, 0, 1, 0);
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
