#pragma once
// What crosses between Lua scripts and the program's own functions.
#include <cstdint>
#include <string>
#include <vector>

namespace LUA {

struct LUAValue {
    enum Type : int32_t { ltNone = 0, ltText = 1, ltInteger = 2, ltFloat = 3 };

    Type type = ltNone;
    std::string text;     // for ltText (UTF-8)
    int32_t integer = 0;  // for ltInteger
    float number = 0;     // for ltFloat

    static LUAValue makeText(std::string value) {
        LUAValue v;
        v.type = ltText;
        v.text = std::move(value);
        return v;
    }
    static LUAValue makeInteger(int32_t value) {
        LUAValue v;
        v.type = ltInteger;
        v.integer = value;
        return v;
    }
    static LUAValue makeFloat(float value) {
        LUAValue v;
        v.type = ltFloat;
        v.number = value;
        return v;
    }
};

// A program function that scripts call as a global (LUAVM::registerFunction).
// It runs on the thread that runs the script and may run Lua code on the same
// state again. An exception it throws becomes a Lua error of the calling script.
class LUACallback {
public:
    virtual ~LUACallback() = default;
    // Computes `result` (initially ltNone, which Lua sees as nil) from `arguments`.
    virtual void call(LUAValue& result, const std::vector<LUAValue>& arguments) = 0;
};

}  // namespace LUA
