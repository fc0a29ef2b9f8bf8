/*
 * Appends a variable set to a string as Lua assignments. writeLuaVariables() drops names that
 * isLuaIdentifier() refuses, picks a bare number or a quoted string for each value, and writes
 * that literal twice. Letters and digits are tested by range, so the locale has no influence.
 */
#include "LuaVariableWriter.h"

#include <cstdio>
#include <set>

#include "framework/TranslationVariables.h"

namespace Translation {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` past a run of digits; false when there is none.
bool skipDigits(const std::string& text, size_t& at) {
    const size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > start;
}

}  // namespace

bool isLuaIdentifier(const std::string& name) {
    // A local called Vars would hide the table, and the later "Vars." lines would go to that local
    // instead.
    static const std::set<std::string> kReserved = {
        "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
        "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
        "Vars"};  // the table itself
    if (name.empty() || isDigit(name[0])) return false;
    for (char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !isDigit(c)) return false;
    }
    return !kReserved.count(name);
}

// Each step moves `at` past the part it accepts, and nothing may be left over. "-1.5e3" passes;
// "1.", ".5" and "0x10" do not and end up quoted.
bool isPlainDecimalNumber(const std::string& text) {
    size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    if (!skipDigits(text, at)) return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!skipDigits(text, at)) return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (!skipDigits(text, at)) return false;
    }
    return at == text.size();
}

std::string quoteLuaString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // As a signed char, a byte above 127 would be negative and be escaped as a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 32 || byte == 127) {
            // Three digits always, so a digit that follows is not taken in.
            char escape[8];
            // A newline followed by "5" becomes \0105, which Lua reads as byte 10 and then the 5.
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

void writeLuaVariables(const Variables& variables, std::string& out) {
    out += "Vars = { }\n";
    for (const auto& [name, value] : variables.getEntries()) {
        if (!isLuaIdentifier(name)) continue;
        const std::string literal = isPlainDecimalNumber(value) ? value : quoteLuaString(value);
        out += "local " + name + " = " + literal + ";\n";
        out += "Vars." + name + " = " + literal + ";\n";
    }
}

}  // namespace Translation
