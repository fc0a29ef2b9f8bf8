#pragma once
// How far the recovery of one find has come.
#include <cstdint>
#include <iosfwd>
#include <string>

class RecoveryState {
public:
    enum Value : int32_t {
        Recovering = 0,  // the work file is still being written
        Recovered = 1,   // written completely and identified
        Canceled = 2,    // the engine gave the find up
    };

    constexpr RecoveryState(Value value = Recovering) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "Recovering", "Recovered", "Canceled"; any other value as its number.
    static std::string getName(int32_t value);
    std::string getName() const { return getName(m_value); }

private:
    Value m_value;
};

std::ostream& operator<<(std::ostream& out, RecoveryState state);
