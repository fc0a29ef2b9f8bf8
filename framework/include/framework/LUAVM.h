#pragma once
// One Lua 5.1 interpreter state for translation scripts: runs scripts and code
// snippets and exposes program callbacks to them as global functions.
//
// Scripts get only what texts need: the basic functions (without those that load
// code or files or drive the collector), string, table, math, and os.date,
// os.time and os.clock. No io, os.execute, package, require or debug.
//
// Every run is bounded. Runs share one instruction budget while a Budget exists
// (else each outermost entry point has its own): past kInstructionLimit the run
// ends with the error "instruction limit exceeded" (past kTimeLimit with "time
// limit exceeded"), and every later instruction of the same budget fails too,
// so a pcall in the script cannot go on. The state
// holds at most kMemoryLimit bytes while Lua code runs; past that an allocation
// fails with Lua's "not enough memory". What Lua code allocates, and the work
// of the string functions inside C (rep and the pattern functions), counts
// against the same instruction budget; the pattern matcher nests a bounded
// number of calls ("pattern too complex").
//
// Lua's C code unwinds with longjmp, so no C++ exception ever passes through it:
// the allocator returns null when memory runs out (Lua then raises its memory
// error inside the protected call), callbacks' exceptions are caught and raised
// as Lua errors, and every entry point runs Lua code in protected mode. An error
// outside protected mode reaches the panic handler, which logs it and ends the
// process. Load and run errors are logged and reported as false; the Lua stack
// is always back at its level before the call.
//
// A state belongs to one thread at a time; there is no lock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/LUACallback.h"

struct lua_State;
struct lua_Debug;

namespace Utils {
class RandomAccessStream;
}

class LUAVM {
public:
    static constexpr uint64_t kInstructionLimit = 2'000'000;
    static constexpr size_t kMemoryLimit = size_t{64} << 20;
    // A budget also ends after this long, for work the counts cannot see (a
    // loop copying and comparing the same long text again and again).
    static constexpr std::chrono::milliseconds kTimeLimit{2000};

    // While one exists, every run of the state counts against one instruction
    // budget, which starts when the outermost Budget or entry point starts.
    class Budget {
    public:
        explicit Budget(LUAVM& vm);
        ~Budget();
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

    private:
        LUAVM& m_vm;
    };

    LUAVM();
    ~LUAVM();
    // The time a budget may take; kTimeLimit unless changed.
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    LUAVM(const LUAVM&) = delete;
    LUAVM& operator=(const LUAVM&) = delete;

    // A fresh state as the constructor makes it; every registered function is
    // forgotten, every global defined by scripts is gone.
    void reset();
    bool isValid() const { return m_state != nullptr; }

    // Loads and runs the whole stream (read from its start) as one chunk; true
    // when it did (an empty stream counts).
    bool loadFile(Utils::RandomAccessStream& stream);
    // The same for source text in memory.
    bool loadBuffer(const std::string& source);

    // Makes `name` a global function that calls `callback` (not owned: it must
    // outlive the registration). False when the name is registered already.
    bool registerFunction(const std::string& name, LUA::LUACallback* callback);
    // True when it was registered; the global becomes nil.
    bool unregisterFunction(const std::string& name);

    // Calls a global function with text arguments. True when the call succeeded;
    // `result` gets its first result as text (strings and numbers; anything else
    // gives an empty text), or the error message when it failed.
    bool callFunction(const std::string& name, const std::vector<std::string>& arguments, std::string& result);

    // Runs `code` as the body of the global function oneShotFunction and gives
    // what it returns as text (a string or number; nil or nothing gives an empty
    // text). When the code does not load, `result` is untouched; when it raises
    // an error or exceeds a limit, `result` gets the error message. True when it
    // ran without error.
    bool runOneShot(const std::string& code, std::string& result);

    // Counts `units` of work a C function did (pattern steps, bytes copied)
    // against the running budget as that many instructions; past the limit it
    // raises the instruction-limit error in `state`. Only from C functions that
    // Lua calls.
    static void chargeWork(lua_State* state, uint64_t units);

private:
    static int dispatch(lua_State* state);
    static int panic(lua_State* state);
    static void* allocate(void* user, void* block, size_t oldSize, size_t newSize);
    static void countInstructions(lua_State* state, lua_Debug* debug);

    void enterBudget();
    // Counts the bytes Lua code had allocated against the instruction budget.
    void chargeAllocation(size_t bytes);
    void leaveBudget() { --m_budgetDepth; }
    // lua_pcall with the memory limit in force for the call only.
    int protectedCall(int arguments, int results);

    void open();
    void close();
    // The call of a registered function, with C++ objects confined to this
    // frame; false with m_callError set when the callback threw.
    bool runCallback(lua_State* state);

    lua_State* m_state = nullptr;
    std::map<std::string, LUA::LUACallback*> m_functions;
    // Result or error text of the callback being dispatched, pushed to Lua after
    // the C++ frame that built it has ended.
    std::string m_callResult;
    LUA::LUAValue::Type m_callResultType = LUA::LUAValue::ltNone;
    double m_callResultNumber = 0;

    uint32_t m_budgetDepth = 0;
    uint64_t m_instructions = 0;  // of the current budget
    std::chrono::steady_clock::time_point m_budgetStart{};
    std::chrono::milliseconds m_timeLimit = kTimeLimit;
    size_t m_memoryUsed = 0;      // capacity of the state's blocks
    bool m_memoryLimited = false;  // true while Lua code runs under protection
};
