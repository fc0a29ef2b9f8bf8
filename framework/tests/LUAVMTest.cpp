/*
 * Drives LUAVM from the outside: snippets, loaded buffers and files, calls by name, C++ callbacks,
 * and the limits that end a script. Each test makes its own LUAVM, and most go through run(),
 * which hands the code to runOneShot, checks the success flag and returns the result text. After a
 * runtime error that same text carries the Lua message; after a syntax error it is not written at
 * all. Tests that look at the log, or expect errors to reach it, create a LogCapture before the
 * LUAVM. Callbacks are registered by raw pointer and live on the test's stack.
 */
#include "framework/LUAVM.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/resource.h>

#include "testsupport/ScratchFolder.h"
#include "framework/File.h"
#include "testsupport/LogCapture.h"
#include "platform/Sanitizers.h"

using LUA::LUAValue;

namespace {

// Records the arguments of every call and answers with a fixed value.
class RecordingCallback : public LUA::LUACallback {
public:
    // Keeps a copy of the arguments, so a test can look at them after the script has ended.
    void call(LUAValue& result, const std::vector<LUAValue>& arguments) override {
        calls.push_back(arguments);
        result = answer;
    }
    // One entry per call, in call order; the inner vector holds the arguments of that call.
    std::vector<std::vector<LUAValue>> calls;
    // Read anew at each call, so a test can change it between two runs without registering again.
    // Left alone it is LUAValue(), which a script sees as nil.
    LUAValue answer;
};

// Lets a C++ exception out of call(), to show that it reaches the script as a Lua error which
// pcall can catch.
class ThrowingCallback : public LUA::LUACallback {
public:
    void call(LUAValue&, const std::vector<LUAValue>&) override { throw std::runtime_error("callback broke"); }
};

// The start value "untouched" shows whether runOneShot wrote to the output: it comes back
// unchanged after a syntax error. A wrong success flag is reported together with the snippet but
// does not end the test, so the caller's comparison still runs.
std::string run(LUAVM& vm, const std::string& code, bool expectSuccess = true) {
    std::string result = "untouched";
    EXPECT_EQ(expectSuccess, vm.runOneShot(code, result)) << code;
    return result;
}

}  // namespace

TEST(LUAVMTest, OneShotResultsAsText) {
    LUAVM vm;
    // Only strings and numbers come out as text. nil, no return value, a table and even true all
    // count as success with an empty text, so a caller cannot tell them apart by the result.
    const std::pair<const char*, const char*> cases[] = {
        {"return 'a' .. 'b'", "ab"}, {"return 2.5", "2.5"}, {"return 1+2", "3"},
        {"return nil", ""},          {"return", ""},         {"local x = 1", ""},
        {"return {}", ""},           {"return true", ""},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(expected, run(vm, code)) << code;
}

TEST(LUAVMTest, SyntaxErrorIsLoggedAndLeavesTheOutputUnchanged) {
    LogCapture log;
    LUAVM vm;
    // The snippet does not compile, so nothing runs; the failure shows only in the false return
    // and in the log.
    EXPECT_EQ("untouched", run(vm, "return (", false));
    const auto texts = log.texts();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Error loading lua buffer", texts[0]);
    // The snippet is wrapped in a function before it is compiled, and the log shows the wrapped
    // source. The first line of a snippet is therefore the second line of what Lua compiles.
    EXPECT_EQ("function oneShotFunction()\nreturn (\nend\n", texts[1]);
    EXPECT_EQ((std::vector<LogLevel>{Log::llError, Log::llError}), log.levels());
}

TEST(LUAVMTest, RuntimeErrorIsLoggedAndGivesTheMessage) {
    LogCapture log;
    LUAVM vm;
    const std::string message = run(vm, "error('x marks')", false);
    // Searched for, not compared: Lua's error() puts the chunk name and line in front of a text
    // message.
    EXPECT_NE(std::string::npos, message.find("x marks"));
    const auto texts = log.texts();
    ASSERT_EQ(3u, texts.size());
    // 2 is Lua's own status code for a runtime error, LUA_ERRRUN.
    EXPECT_EQ("Lua result: 2", texts[0]);
    EXPECT_EQ("Return value: " + message, texts[1]);
    EXPECT_EQ("function oneShotFunction()\nerror('x marks')\nend\n", texts[2]);
    // The state goes on working.
    EXPECT_EQ("7", run(vm, "return 7"));
}

TEST(LUAVMTest, CallbacksReceiveTheArgumentTypes) {
    LUAVM vm;
    RecordingCallback callback;
    callback.answer = LUAValue::makeText("fine");
    ASSERT_TRUE(vm.registerFunction("probe", &callback));
    // One argument for each conversion rule. The text '4' arrives as the integer 4, and 3.004 and
    // -2.001 are close enough to whole numbers to arrive as 3 and -2, while 3.02 stays a float.
    // nil, a table and true arrive as ltNone but still take up their place in the list.
    EXPECT_EQ("fine", run(vm, "return probe(3, '4', 2.5, 'x', nil, {}, 3.004, 3.02, true, -2.001)"));
    ASSERT_EQ(1u, callback.calls.size());
    const auto& args = callback.calls[0];
    // Ends the test on a wrong count, because the loop below uses the index of args for
    // expected[], which has ten entries.
    ASSERT_EQ(10u, args.size());
    // Only the member that belongs to type is compared; the others are fillers.
    struct Expected {
        LUAValue::Type type;
        int32_t integer;
        float number;
        const char* text;
    };
    const Expected expected[] = {
        {LUAValue::ltInteger, 3, 0, ""}, {LUAValue::ltInteger, 4, 0, ""}, {LUAValue::ltFloat, 0, 2.5f, ""},
        {LUAValue::ltText, 0, 0, "x"},   {LUAValue::ltNone, 0, 0, ""},    {LUAValue::ltNone, 0, 0, ""},
        {LUAValue::ltInteger, 3, 0, ""}, {LUAValue::ltFloat, 0, 3.02f, ""}, {LUAValue::ltNone, 0, 0, ""},
        {LUAValue::ltInteger, -2, 0, ""},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(expected[i].type, args[i].type) << i;
        if (expected[i].type == LUAValue::ltInteger) {
            EXPECT_EQ(expected[i].integer, args[i].integer) << i;
        }
        if (expected[i].type == LUAValue::ltFloat) {
            EXPECT_FLOAT_EQ(expected[i].number, args[i].number) << i;
        }
        if (expected[i].type == LUAValue::ltText) {
            EXPECT_EQ(expected[i].text, args[i].text) << i;
        }
    }
}

TEST(LUAVMTest, CallbackResultsReachLua) {
    LUAVM vm;
    RecordingCallback callback;
    ASSERT_TRUE(vm.registerFunction("f", &callback));
    // The script reports both the type and the value it got. 0.5 is exact in a float, so widening
    // it to Lua's double adds no stray digits to the text.
    const std::pair<LUAValue, const char*> cases[] = {
        {LUAValue::makeInteger(-7), "number -7"},
        {LUAValue::makeFloat(0.5f), "number 0.5"},
        {LUAValue::makeText("t"), "string t"},
        {LUAValue(), "nil nil"},
    };
    for (const auto& [answer, expected] : cases) {
        callback.answer = answer;
        EXPECT_EQ(expected, run(vm, "local v = f() return type(v) .. ' ' .. tostring(v)"));
    }
}

TEST(LUAVMTest, ExceptionOfACallbackBecomesALuaError) {
    LogCapture log;
    LUAVM vm;
    ThrowingCallback callback;
    ASSERT_TRUE(vm.registerFunction("boom", &callback));
    // pcall hands the script the bare what() text; a chunk name or line in front of it would break
    // this exact comparison.
    EXPECT_EQ("caught: callback broke", run(vm, "local ok, e = pcall(boom) return 'caught: ' .. e"));
    // Without a pcall the same error ends the snippet, and run() expects false.
    const std::string message = run(vm, "return boom()", false);
    EXPECT_NE(std::string::npos, message.find("callback broke"));
}

TEST(LUAVMTest, RegisteringTwiceKeepsTheFirstAndUnregisteringClearsTheGlobal) {
    LUAVM vm;
    RecordingCallback first, second;
    first.answer = LUAValue::makeText("first");
    second.answer = LUAValue::makeText("second");
    EXPECT_TRUE(vm.registerFunction("g", &first));
    // A name in use is refused, not replaced: g() goes on answering "first" until the name is
    // unregistered.
    EXPECT_FALSE(vm.registerFunction("g", &second));
    EXPECT_EQ("first", run(vm, "return g()"));
    EXPECT_TRUE(vm.unregisterFunction("g"));
    // Nothing is left under the name, and the return value says so.
    EXPECT_FALSE(vm.unregisterFunction("g"));
    EXPECT_EQ("nil", run(vm, "return type(g)"));
}

TEST(LUAVMTest, CallFunctionPassesTextsAndReportsErrors) {
    LUAVM vm;
    // Loading a buffer also runs it, which is what defines the global join that callFunction then
    // looks up by name.
    ASSERT_TRUE(vm.loadBuffer("function join(a, b) return a .. '+' .. b end"));
    std::string result;
    EXPECT_TRUE(vm.callFunction("join", {"x", "y"}, result));
    EXPECT_EQ("x+y", result);
    // An unknown name is an ordinary failure: result, still "x+y" from the call before, is
    // overwritten with Lua's message about calling a nil value.
    EXPECT_FALSE(vm.callFunction("missing", {}, result));
    EXPECT_NE(std::string::npos, result.find("attempt to call"));
}

TEST(LUAVMTest, LoadFileRunsTheScriptAndLogsFailures) {
    ScratchFolder folder;
    LogCapture log;
    LUAVM vm;
    struct Case {
        const char* source;
        bool ok;
        const char* logged;  // first log text, empty for none
    };
    // The cases run in this order on one state. The third fails while compiling and the fourth
    // while running, and the two log different texts.
    const Case cases[] = {
        {"", true, ""},
        {"greeting = 'hi'", true, "Loading lua source."},
        {"x = = 1", false, "Error loading lua buffer: "},
        {"error('no')", false, "Error executing lua buffer: "},
    };
    for (const Case& c : cases) {
        // One capture serves all cases, so it is emptied first; otherwise a text logged by an
        // earlier case could satisfy the check of this one.
        log.clear();
        Files::File file(folder.write("f.lua", c.source));
        ASSERT_TRUE(file.open(false));
        EXPECT_EQ(c.ok, vm.loadFile(file)) << c.source;
        // An empty text stands for "nothing may be logged", which is checked on the whole log.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.source;
        } else {
            EXPECT_TRUE(log.texts().empty()) << c.source;
        }
    }
    // The global set by the second file outlives the two failing files after it.
    EXPECT_EQ("hi", run(vm, "return greeting"));
}

TEST(LUAVMTest, ResetForgetsGlobalsAndFunctions) {
    LUAVM vm;
    RecordingCallback callback;
    vm.registerFunction("h", &callback);
    vm.loadBuffer("kept = 1");
    vm.reset();
    EXPECT_TRUE(vm.isValid());
    // Both the script's own global and the registered function are gone after the reset.
    EXPECT_EQ("nil nil", run(vm, "return type(kept) .. ' ' .. type(h)"));
    // Registering a name that is still in use gives false, so true here shows that reset() also
    // freed the name on the C++ side.
    EXPECT_TRUE(vm.registerFunction("h", &callback));
}

TEST(LUAVMTest, ScriptsGetOnlyWhatTextsNeed) {
    LUAVM vm;
    // Pairs of an expression and the type it must have. The first three rows must be there; the
    // rest must read as nil. For a name such as os.execute this means that the os table exists and
    // only the field is absent.
    const std::pair<const char*, const char*> cases[] = {
        {"string", "table"},         {"table", "table"},          {"math", "table"},
        {"os.date", "function"},     {"os.time", "function"},     {"os.clock", "function"},
        {"string.format", "function"}, {"pcall", "function"},     {"tostring", "function"},
        {"io", "nil"},               {"os.execute", "nil"},       {"os.exit", "nil"},
        {"os.getenv", "nil"},        {"os.remove", "nil"},        {"os.rename", "nil"},
        {"os.tmpname", "nil"},       {"package", "nil"},          {"require", "nil"},
        {"module", "nil"},           {"debug", "nil"},            {"dofile", "nil"},
        {"loadfile", "nil"},         {"load", "nil"},             {"loadstring", "nil"},
        {"string.dump", "nil"},      {"collectgarbage", "nil"},   {"newproxy", "nil"},
        {"coroutine", "nil"},        {"print", "nil"},
    };
    for (const auto& [name, type] : cases) EXPECT_EQ(type, run(vm, std::string("return type(") + name + ")")) << name;
    // The '!' asks for UTC. In local time a zone west of Greenwich would give 1969 for time 0.
    EXPECT_EQ("1970", run(vm, "return os.date('!%Y', 0)"));
}

TEST(LUAVMTest, AScriptCannotRunACommand) {
    ScratchFolder folder;
    LogCapture log;
    LUAVM vm;
    // The command would leave this file behind, so the test checks the effect as well as the error
    // message.
    const std::string marker = folder / "ran";
    const std::string message = run(vm, "os.execute('touch " + marker + "')", false);
    // Calling a field that is nil raises an error in which Lua names the field.
    EXPECT_NE(std::string::npos, message.find("execute")) << message;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(LUAVMTest, RunawayScriptsEndWithTheErrorInTheResult) {
    LogCapture log;
    LUAVM vm;
    struct Case {
        const char* code;
        const char* error;
    };
    // The error text tells which limit ended the script. The recursion through return f() is a
    // tail call, which takes no stack, so it ends by instructions and not by a stack overflow. Of
    // the large repeats, 2^26 bytes (64 MiB) is refused as memory, while 2^40 is refused for its
    // length; 'xy' repeated 2^62 times would be 2^63 bytes, one more than a signed 64-bit length
    // can hold.
    const Case cases[] = {
        {"while true do end", "instruction limit exceeded"},
        {"local function f() return f() end return f()", "instruction limit exceeded"},
        // A pcall in the script catches the error but cannot go on.
        {"while true do pcall(function() while true do end end) end", "instruction limit exceeded"},
        {"while true do pcall(error, 'x') end", "instruction limit exceeded"},
        {"local s = 'x' while true do s = s .. s end", "not enough memory"},
        {"local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 2^21) .. i end", "not enough memory"},
        {"return #string.rep('x', 2^26)", "not enough memory"},
        {"return #string.rep('x', 2^40)", "too large"},
        {"return #string.rep('xy', 2^62)", "too large"},
        // Deep recursion of the matcher: once a crash of the whole process.
        {"return string.find(string.rep('a', 300000), string.rep('a?', 300000))", "pattern too complex"},
        {"return string.match(string.rep('a', 300000), string.rep('(', 30) .. string.rep('a?', 1000))",
         "pattern too complex"},
        // Backtracking without end inside one C call.
        {"return string.gsub(string.rep('a', 20000), '.-.-.-.-.-b', '')", "instruction limit exceeded"},
        {"return string.find(string.rep('a', 5000), '.-.-.-b')", "instruction limit exceeded"},
        {"return string.match(string.rep('a', 20000), '(.*)(.*)(.*)b')", "instruction limit exceeded"},
        {"for w in string.gmatch(string.rep('a', 20000), '.-.-.-b') do end", "instruction limit exceeded"},
        {"local s = string.rep('a', 2^20) for i = 1, 1e6 do s:find('b', 1, true) end", "instruction limit exceeded"},
        // Copying inside C counts too, and building ever longer strings.
        {"for i = 1, 1e6 do local s = string.rep('x', 2^16) end", "instruction limit exceeded"},
        {"local s = '' while true do s = s .. 'x' end", "instruction limit exceeded"},
        // The same long text made again and again allocates nothing new.
        {"local s = string.rep('x', 2^20) while true do local t = s .. 'x' end", "time limit exceeded"},
    };
    for (const Case& c : cases) {
        // Only the last case is ended by the clock: under a sanitizer on a
        // busy machine the others could reach the time limit before their own.
        vm.setTimeLimit(std::string(c.error) == "time limit exceeded" ? LUAVM::kTimeLimit : std::chrono::minutes(1));
        const auto start = std::chrono::steady_clock::now();
        std::string result;
        EXPECT_FALSE(vm.runOneShot(c.code, result)) << c.code;
        // The message has to arrive in the result, even where the script wrapped the endless work
        // in pcall.
        EXPECT_NE(std::string::npos, result.find(c.error)) << c.code << ": " << result;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2)) << c.code;  // a hang guard, not a speed test
        // The state goes on working, with a budget of its own for the next run.
        EXPECT_EQ("ok", run(vm, "for i = 1, 1e5 do end return 'ok'")) << c.code;
    }
    // Repeating an empty text any number of times is quick and empty.
    EXPECT_EQ("0", run(vm, "return #string.rep('', 2^50)"));
    // The method form goes through the metatable of strings and must reach a working rep: 'ab'
    // three times has 6 characters.
    EXPECT_EQ("6", run(vm, "return #('ab'):rep(3)"));
}

TEST(LUAVMTest, ALoopingScriptFileEndsAndTheStateGoesOn) {
    LogCapture log;
    LUAVM vm;
    // The buffer runs as it is loaded, so the loop makes loading fail. The assignment before the
    // loop has already taken effect and stays, as the check of before shows.
    EXPECT_FALSE(vm.loadBuffer("before = 1 while true do end"));
    EXPECT_TRUE(log.contains("instruction limit exceeded"));
    EXPECT_EQ("1", run(vm, "return before"));
    std::string result;
    // This only defines spin, so loading succeeds; the limit then has to hold for callFunction as
    // well.
    ASSERT_TRUE(vm.loadBuffer("function spin() while true do end end"));
    EXPECT_FALSE(vm.callFunction("spin", {}, result));
    EXPECT_NE(std::string::npos, result.find("instruction limit exceeded"));
}

TEST(LUAVMTest, RunsInsideABudgetShareIt) {
    LogCapture log;
    LUAVM vm;
    // About two thirds of the budget each.
    const std::string code = "for i = 1, " + std::to_string(LUAVM::kInstructionLimit * 2 / 3) + " do end return 'done'";
    // An empty for loop takes about one VM instruction per round, so the loop count is close to
    // the instructions spent. Two such runs in a row succeed only because each starts with a full
    // budget; together they would need four thirds of one.
    EXPECT_EQ("done", run(vm, code));
    EXPECT_EQ("done", run(vm, code));
    // While this object lives, the runs on vm draw on one common budget. The first leaves about a
    // third of it, too little for the second, which needs two thirds.
    LUAVM::Budget budget(vm);
    EXPECT_EQ("done", run(vm, code));
    EXPECT_NE(std::string::npos, run(vm, code, false).find("instruction limit exceeded"));
    // A spent budget stays spent: even a trivial snippet fails while the Budget object is in
    // scope.
    EXPECT_NE(std::string::npos, run(vm, "return 1", false).find("instruction limit exceeded"));
}

// Sanitizers reserve address space as they go, so an address-space limit
// cannot model a plain allocation failure under them.
#if !defined(KX_ADDRESS_SPACE_SANITIZED)
namespace {

// The process's virtual size in bytes (VmSize of /proc/self/status).
uint64_t currentAddressSpace() {
    // The value stands in kB after the label. A line "VmSize: 2048 kB" gives 2048 * 1024 = 2097152
    // bytes; stoull skips the leading blanks and stops at the unit.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    // Without a readable VmSize line, 4 GiB is assumed.
    return 1ull << 32;
}

}  // namespace

// The VM is created before the limit is set, so only the script meets it. The headroom is 16 MiB
// (16u << 20) above the current size, and the script tries to keep 40 texts of a little over 1 MiB
// each. The child can report back only through its exit code, so all conditions are folded into 0
// for success and 1 for failure.
TEST(LUAVMDeathTest, RunningOutOfMemoryIsAnErrorInsideTheProtectedCall) {
    // In a child process with an address-space limit below the state's own: the
    // allocator returns null, Lua raises "not enough memory" inside the protected call, and the
    // state goes on working.
    EXPECT_EXIT(
        {
            LUAVM vm;
            rlimit limit{};
            ::getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = currentAddressSpace() + (16u << 20);
            ::setrlimit(RLIMIT_AS, &limit);
            std::string result;
            const bool ran = vm.runOneShot("local t = {} for i = 1, 40 do t[i] = string.rep('x', 2^20) .. i end", result);
            std::string after;
            const bool works = vm.runOneShot("return 'ok'", after);
            std::exit(!ran && result.find("not enough memory") != std::string::npos && works && after == "ok" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

TEST(LUAVMTest, AMetatableOnTheGlobalsCannotEndTheProcess) {
    LogCapture log;
    LUAVM vm;
    // From here on, writing a new global or reading an unknown one raises an error. Lua ends the
    // process when an error is raised outside a protected call, so each access to the globals made
    // on behalf of C++ has to be protected or bypass the metatable.
    ASSERT_TRUE(vm.loadBuffer("setmetatable(_G, {__newindex = function(t, k) error('no new global ' .. k) end,"
                              " __index = function(t, k) error('no global ' .. k) end})"));
    RecordingCallback callback;
    callback.answer = LUAValue::makeText("still here");
    // Registering still works although __newindex raises an error for each new global a script
    // assigns.
    EXPECT_TRUE(vm.registerFunction("f", &callback));
    std::string result;
    // The lookup of the name itself raises the error here, through __index, before there is
    // anything to call.
    EXPECT_FALSE(vm.callFunction("missing", {}, result));
    EXPECT_TRUE(vm.callFunction("f", {}, result));
    EXPECT_EQ("still here", result);
    // The snippet cannot define its function here: an ordinary failure.
    EXPECT_FALSE(vm.runOneShot("return 1", result));
    // Removing the function works under the metatable too.
    EXPECT_TRUE(vm.unregisterFunction("f"));
}

TEST(LUAVMTest, PatternFunctionsKeepTheirResults) {
    LogCapture log;
    LUAVM vm;
    // Only the first return value becomes the result, so select() is used to reach a later one. A
    // start past the end is clamped to one past the last character: 10 in 'abc' becomes 4. In '^^'
    // the first sign anchors the pattern and the second is a plain character. 2.25 lies exactly
    // between 2.2 and 2.3 and is rounded to the even digit, then padded to five characters.
    const std::pair<const char*, const char*> cases[] = {
        {"return string.find('hello world', 'o w')", "5"},
        {"return select(2, string.find('hello world', 'o w'))", "7"},
        {"return string.find('a.b', '.', 1, true)", "2"},
        {"return string.find('abc', 'b', -1)", ""},
        {"return string.find('abc', '')", "1"},
        {"return string.find('abc', '', 10)", "4"},
        {"return select(3, string.find('key = value', '(%w+)%s*=%s*(%w+)'))", "key"},
        {"return string.match('key = value', '(%w+)%s*=%s*(%w+)', 2)", "ey"},
        {"return string.match('  trim  ', '^%s*(.-)%s*$')", "trim"},
        {"return string.match('[[x]]', '%b[]')", "[[x]]"},
        {"return string.match('THE (quick) fox', '%f[%a]%a+', 5)", "quick"},
        {"return string.match('abcabc', '(a)(b)c%1%2')", "a"},
        {"return string.match('hello', '()ll()')", "3"},
        {"return string.match('x=10', '^x=(%d+)$')", "10"},
        {"return string.match('2024-01-31', '(%d+)-(%d+)-(%d+)')", "2024"},
        {"return (string.gsub('hello world', 'o', '0'))", "hell0 w0rld"},
        {"return select(2, string.gsub('hello world', 'o', '0'))", "2"},
        {"return (string.gsub('hello world', '(%w+)', '<%1>'))", "<hello> <world>"},
        {"return (string.gsub('abc', '%w', '%0%0'))", "aabbcc"},
        {"return (string.gsub('abc', '', '-'))", "-a-b-c-"},
        {"return (string.gsub('hello', 'l', 'L', 1))", "heLlo"},
        {"return (string.gsub('$name is $age', '%$(%w+)', {name='Ann', age=7}))", "Ann is 7"},
        {"return (string.gsub('a b', '%w', function(c) return c:upper() end))", "A B"},
        {"return (string.gsub('a b', '%w', function(c) return nil end))", "a b"},
        {"return (string.gsub('^a', '^^', 'x'))", "xa"},
        {"local t = {} for w in string.gmatch('one two three', '%a+') do t[#t+1] = w end return table.concat(t, ',')",
         "one,two,three"},
        {"local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t+1] = k .. v end return table.concat(t)",
         "a1b2"},
        {"return ('x'):rep(3):find('xx', 2)", "2"},
        {"return string.format('%5.1f|%s', 2.25, 'a')", "  2.2|a"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(expected, run(vm, code)) << code;

    // Faulty patterns and replacements must end the snippet with Lua's usual wording.
    const std::pair<const char*, const char*> errors[] = {
        {"return string.find('a', '%')", "malformed pattern"},
        {"return string.find('a', '[a')", "missing ']'"},
        {"return string.match('a', '(a')", "unfinished capture"},
        {"return string.match('a', 'a)')", "invalid pattern capture"},
        {"return string.match('aa', '(a)%2')", "invalid capture index"},
        {"return string.gsub('a', 'a', true)", "string/function/table expected"},
        {"return string.gsub('a', 'a', function() return {} end)", "invalid replacement value"},
    };
    for (const auto& [code, error] : errors) {
        const std::string message = run(vm, code, false);
        // Searched for within the message, since Lua puts a position in front of it.
        EXPECT_NE(std::string::npos, message.find(error)) << code << ": " << message;
    }
}

// The two checks are counterparts. The first repeats a costly match inside pcall and must still
// end. The second handles 200000 characters with 100000 replacements, the count gsub returns as
// its second value, and must not be cut off.
TEST(LUAVMTest, APatternLoopCannotGoOnPastTheBudget) {
    LogCapture log;
    LUAVM vm;
    // A pcall in the script cannot go on past the budget.
    EXPECT_NE(std::string::npos,
              run(vm, "while true do pcall(string.find, string.rep('a', 5000), '.-.-.-b') end", false)
                  .find("instruction limit exceeded"));
    // Long texts with simple patterns stay well inside the budget.
    EXPECT_EQ("100000", run(vm, "return select(2, string.gsub(string.rep('ab', 100000), 'a', 'c'))"));
}
