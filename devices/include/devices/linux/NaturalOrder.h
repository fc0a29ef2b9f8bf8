#pragma once
// Device names in the order a person counts: numbers inside them compare by
// value, so "loop2" comes before "loop10" and "sdb2" before "sdb10". Names
// that differ only in leading zeros keep their plain order, so no two
// different names are taken as equal.
#include <string>

namespace Devices::Linux {

bool naturalLess(const std::string& a, const std::string& b);

struct NaturalOrder {
    bool operator()(const std::string& a, const std::string& b) const { return naturalLess(a, b); }
};

}  // namespace Devices::Linux
