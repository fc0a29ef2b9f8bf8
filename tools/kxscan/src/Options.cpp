/*
 * Turns the argument vector into an Options value or into one error message. Command and image are
 * taken by position; then one loop walks the options from left to right, so a later option
 * overrides an earlier one, while type names and bad ranges add up. Numbers go through toNumber
 * and pairs through splitPair, and a value is checked against its range before it is narrowed to
 * the field's width. What depends on several options together is checked after the loop.
 */
#include "Options.h"

#include <cstdlib>

namespace KxScan {

namespace {

// Base 0 lets strtoull go by the prefix: 512, 0x200 and 01000 all give 512. The number must reach
// the end of the text, so 64k is refused. `value` may be changed even when the result is false.
bool toNumber(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return end && *end == 0;
}

bool splitPair(const std::string& text, char separator, uint64_t& a, uint64_t& b) {
    const size_t at = text.find(separator);
    return at != std::string::npos && toNumber(text.substr(0, at), a) && toNumber(text.substr(at + 1), b);
}

}  // namespace

const char* usage() {
    return "usage: kxscan scan IMAGE [--out DIR | --sink files|null|hash] [--block-size N]\n"
           "                   [--sectors FIRST:LAST] [--no-overlap] [--types NAME,NAME,...]\n"
           "                   [--fs [--layout-mode 0|1|2] [--volume-mode 0|1|2]]\n"
           "                   [--cache-mb N] [--bad FIRST-END]... [--not-ready-from BLOCK]\n"
           "       kxscan read IMAGE [--block-size N]\n";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    if (argc < 3) {
        error = "missing command or image";
        return false;
    }
    o.command = argv[1];
    o.image = argv[2];
    if (o.command != "scan" && o.command != "read") {
        error = "unknown command '" + o.command + "'";
        return false;
    }
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advancing i here makes the loop skip the value it took. The message set on failure
        // stands for --out, --sink and --types; the numeric options replace it with their own.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        uint64_t a = 0, b = 0;
        if (arg == "--no-overlap") {
            o.overlapping = false;
        } else if (arg == "--fs") {
            o.fileSystemPass = true;
        } else if (arg == "--layout-mode" || arg == "--volume-mode") {
            if (!value(v) || !toNumber(v, a) || a > 2) return error = arg + " takes 0, 1 or 2", false;
            (arg == "--layout-mode" ? o.layoutMode : o.volumeMode) = int32_t(a);
        } else if (arg == "--out") {
            if (!value(o.outDir)) return false;
            o.sink = Sink::files;
        } else if (arg == "--sink") {
            if (!value(v)) return false;
            if (v == "files") o.sink = Sink::files;
            else if (v == "null") o.sink = Sink::null;
            else if (v == "hash") o.sink = Sink::hash;
            else return error = "unknown sink '" + v + "'", false;
        } else if (arg == "--block-size") {
            if (!value(v) || !toNumber(v, a) || a == 0 || a > 1u << 20) return error = "bad block size", false;
            o.blockSize = uint32_t(a);
        } else if (arg == "--sectors") {
            // The upper limit on b is enough for both casts, because a is smaller than b.
            if (!value(v) || !splitPair(v, ':', a, b) || a >= b || b > UINT32_MAX)
                return error = "bad sector range (FIRST:LAST, FIRST < LAST)", false;
            o.sectorRangeSet = true;
            o.firstSector = uint32_t(a);
            o.lastSector = uint32_t(b);
        } else if (arg == "--types") {
            if (!value(v)) return false;
            size_t start = 0;
            // The `<=` lets through the empty rest after a last comma; empty names are dropped, so
            // "jpg,,png," gives two types.
            while (start <= v.size()) {
                const size_t comma = v.find(',', start);
                const std::string name = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!name.empty()) o.types.push_back(name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (o.types.empty()) return error = "--types needs at least one type name", false;
        } else if (arg == "--cache-mb") {
            if (!value(v) || !toNumber(v, a) || a == 0 || a > 1024) return error = "bad cache size", false;
            o.cacheMiB = uint32_t(a);
        } else if (arg == "--bad") {
            if (!value(v) || !splitPair(v, '-', a, b) || a >= b) return error = "bad range (FIRST-END)", false;
            o.badRanges.emplace_back(a, b);
        } else if (arg == "--not-ready-from") {
            if (!value(v) || !toNumber(v, a)) return error = "bad block number", false;
            o.notReadyFrom = a;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Has to wait until all options are read: --out selects the file sink, so "--sink null --out
    // d" writes files while "--out d --sink null" does not.
    if (o.command == "scan" && o.sink == Sink::files && o.outDir.empty()) {
        error = "scan needs --out DIR (or --sink null|hash)";
        return false;
    }
    return true;
}

}  // namespace KxScan
