/*
 * Turns the text form of an OEM definition into groups and values below a given root. The text is
 * taken line by line: a Cursor cuts a line into words and quoted texts, the path in front of "="
 * is split into names, and the type word picks how the rest becomes a Variant. Helpers report
 * malformed input by throwing Failure, which is caught at one place, where the line number is put
 * in front. Lines are applied as they are read, so an error stops the work but keeps the entries
 * of earlier lines.
 */
#include "OEMText.h"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "SvgRender.h"
#include "framework/Group.h"
#include "framework/Variant.h"

namespace OEMText {

namespace {

// The literal also carries a terminating zero that is no part of the signature, so the comparison
// in readImage passes the length 8 itself.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Thrown by the helpers below for bad input and caught in parse. The text names no line, because
// the helpers do not know which one they work on.
struct Failure {
    std::string what;
};

// Reads the rest of one line: words and quoted texts.
class Cursor {
public:
    // Keeps a reference, not a copy: the string must outlive the cursor.
    explicit Cursor(const std::string& text) : m_text(text) {}

    // Moves past blanks before it looks, so trailing spaces and tabs count as the end of the line.
    bool atEnd() {
        skipBlanks();
        return m_pos >= m_text.size();
    }

    // A word ends at a blank and nowhere else: in "A=1" the "=" is part of the word, so the sign
    // needs blanks around it to be found.
    std::string word() {
        skipBlanks();
        const size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] != ' ' && m_text[m_pos] != '\t') ++m_pos;
        if (start == m_pos) throw Failure{"a word is missing"};
        return m_text.substr(start, m_pos - start);
    }

    std::string quoted() {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"') throw Failure{"a text in double quotes is missing"};
        std::string out;
        // Starts behind the opening quote. On the closing one the position moves past it, so the
        // next read goes on from there.
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            const char c = m_text[m_pos];
            if (c == '"') {
                ++m_pos;
                return out;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and ends in the missing quote
            // failure below.
            if (++m_pos >= m_text.size()) break;
            switch (m_text[m_pos]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // The position is on the "x" here, so both digits must lie at the next two places.
                // Moving on by 2 stops at the second digit, and the loop's own step leaves it.
                if (m_pos + 2 >= m_text.size()) throw Failure{"\\x needs two hexadecimal digits"};
                out += static_cast<char>(hexByte(m_text.substr(m_pos + 1, 2)));
                m_pos += 2;
                break;
            }
            default: throw Failure{std::string("unknown escape \\") + m_text[m_pos]};
            }
        }
        throw Failure{"the text has no closing double quote"};
    }

    static uint8_t hexByte(const std::string& digits) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // The number must use up the whole text: "4g" converts to 4 but stops before the "g", and
        // a single digit fails on the length.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.size() != 2)
            throw Failure{"'" + digits + "' is no hexadecimal byte"};
        return static_cast<uint8_t>(value);
    }

private:
    void skipBlanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) ++m_pos;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

// Accepts a word only if all of it is a number that fits T: "12abc" stops early, and 3000000000 is
// out of range for int32_t. A leading "+" is refused too, as from_chars does not take one.
template <typename T>
T number(const std::string& word, int base = 10) {
    T value{};
    const char* first = word.data();
    const char* last = word.data() + word.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last || word.empty()) throw Failure{"'" + word + "' is no number of this type"};
    return value;
}

// Works like number but for floating point. from_chars ignores the locale, so the decimal sign is
// a point on whatever machine runs the build.
template <typename T>
T real(const std::string& word) {
    T value{};
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || word.empty())
        throw Failure{"'" + word + "' is no number of this type"};
    return value;
}

int32_t int32Value(const std::string& word) {
    // Hexadecimal goes through uint32_t so that the upper half of the range fits: 0xFFFF8000 is
    // read as 4294934592 and stored as -32768. Decimal input must fit the signed range. A bare
    // "0x" falls through and fails, as the number ends before the "x".
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        return static_cast<int32_t>(number<uint32_t>(word.substr(2), 16));
    return number<int32_t>(word);
}

// The bytes of a file named relative to the source's folder.
std::string readFile(const std::string& baseFolder, const std::string& name, std::string& path) {
    // The joined path goes back to the caller as well, for use in its own messages.
    path = baseFolder.empty() ? name : baseFolder + "/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Failure{"cannot read the file " + path};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string data = bytes.str();
    // Variant is given sizes as uint32_t, so a longer file would have its length cut off by the
    // casts in parseVariant.
    if (data.size() > std::numeric_limits<uint32_t>::max()) throw Failure{path + " is too large"};
    return data;
}

std::string readImage(const std::string& baseFolder, const std::string& name) {
    std::string path;
    std::string data = readFile(baseFolder, name, path);
    // Checks the signature alone, not the image behind it. A file shorter than 8 bytes compares
    // unequal and is refused as well.
    if (data.compare(0, 8, kPngSignature, 8) != 0) throw Failure{path + " is no PNG file"};
    return data;
}

// Reads the type word and then as much as that type needs. Text left over is not looked at here
// but refused by parseLine; a list is the exception, as it reads items up to the end of the line.
Variant parseVariant(Cursor& cursor, const std::string& baseFolder) {
    const std::string type = cursor.word();
    if (type == "bool") {
        const std::string word = cursor.word();
        if (word != "true" && word != "false") throw Failure{"a bool is true or false"};
        return Variant(word == "true");
    }
    if (type == "int32") return Variant(int32Value(cursor.word()));
    if (type == "int64") return Variant(number<int64_t>(cursor.word()));
    if (type == "float") return Variant(real<float>(cursor.word()));
    if (type == "double") return Variant(real<double>(cursor.word()));
    if (type == "string") return Variant(cursor.quoted());
    if (type == "list") {
        const int32_t selected = number<int32_t>(cursor.word());
        std::vector<std::string> items;
        while (!cursor.atEnd()) items.push_back(cursor.quoted());
        // -1 stands for no selection and is the one index an empty list can have. With two items,
        // 0 and 1 are valid and 2 is refused.
        if (selected < -1 || selected >= static_cast<int32_t>(items.size()))
            throw Failure{"the selected index is not one of the items"};
        return Variant(std::move(items), selected);
    }
    if (type == "image") {
        const std::string data = readImage(baseFolder, cursor.quoted());
        return Variant(data.data(), static_cast<uint32_t>(data.size()));
    }
    if (type == "svg") {
        const std::string name = cursor.quoted();
        int width = 0;
        int height = 0;
        if (!cursor.atEnd()) {
            width = number<int>(cursor.word());
            height = number<int>(cursor.word());
            // Zero has to be refused here, because renderSvgToPng takes it as a request for the
            // drawing's own size. A width without a height has already failed on the missing word.
            if (width < 1 || height < 1) throw Failure{"an svg size is two numbers above 0"};
        }
        const std::string path = baseFolder.empty() ? name : baseFolder + "/" + name;
        std::string png;
        std::string error;
        if (!renderSvgToPng(path, width, height, png, error)) throw Failure{error};
        return Variant(png.data(), static_cast<uint32_t>(png.size()));
    }
    if (type == "file") {
        std::string path;
        const std::string data = readFile(baseFolder, cursor.quoted(), path);
        return Variant(data.data(), static_cast<uint32_t>(data.size()));
    }
    if (type == "hex") {
        const std::string digits = cursor.quoted();
        // With an even count each substr below has exactly two digits: "00ff10" gives the three
        // bytes 00, ff and 10.
        if (digits.size() % 2) throw Failure{"hex needs two digits per byte"};
        std::string data;
        for (size_t i = 0; i < digits.size(); i += 2) data += static_cast<char>(Cursor::hexByte(digits.substr(i, 2)));
        return Variant(data.data(), static_cast<uint32_t>(data.size()));
    }
    throw Failure{"unknown type '" + type + "'"};
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty name comes from a leading, doubled or trailing slash: "A/" leaves an empty rest
        // behind the slash.
        if (name.empty() || name == "..") throw Failure{"'" + path + "' is no path of names"};
        if (name.find('|') != std::string::npos) throw Failure{"a name holds '|'"};
        names.push_back(name);
        if (slash == std::string::npos) return names;
        start = slash + 1;
    }
}

// The group named by every name of `names` below `root`, created as needed.
Group& groupAt(Group& root, const std::vector<std::string>& names, size_t count) {
    // Walks down the first `count` names. A value's path passes one less than it has, since its
    // last name is the value; with a count of 0 the result is the root itself.
    Group* group = &root;
    for (size_t i = 0; i < count; ++i) {
        const int32_t index = group->findGroupIndex(names[i]);
        group = index >= 0 ? &group->getGroupAt(index) : group->addGroup(names[i]);
    }
    return *group;
}

void parseLine(const std::string& line, const std::string& baseFolder, Group& root) {
    Cursor cursor(line);
    const std::string first = cursor.word();
    if (first == "group") {
        const std::vector<std::string> names = splitPath(cursor.word());
        groupAt(root, names, names.size());
    } else {
        // A value's path runs up to the "=": its names may hold single blanks
        // ("10 Width", a name with a sort number).
        std::string path = first;
        for (;;) {
            if (cursor.atEnd()) throw Failure{"'=' is missing after the path"};
            const std::string word = cursor.word();
            if (word == "=") break;
            path += " " + word;
        }
        const std::vector<std::string> names = splitPath(path);
        // The value is read completely before groupAt creates anything, so a line with a bad value
        // leaves no empty groups behind.
        Variant variant = parseVariant(cursor, baseFolder);
        if (!cursor.atEnd()) throw Failure{"unexpected text after the value"};
        Group& group = groupAt(root, names, names.size() - 1);
        if (group.findValueIndex(names.back()) >= 0) throw Failure{"the value " + path + " is given twice"};
        group.addValue(names.back(), variant);
    }
}

}  // namespace

bool parse(const std::string& text, const std::string& baseFolder, Group& root, std::string& error) {
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Lines ending in CR LF keep the CR after getline. It is no blank to the Cursor and would
        // stick to the last word, making "true" an unknown word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // A "#" starts a comment only as the first character that is not blank. Behind a value, as
        // in "A = int32 1 # x", it is unexpected text. Skipped lines still count for the line
        // number.
        if (start == std::string::npos || line[start] == '#') continue;
        try {
            parseLine(line, baseFolder, root);
        } catch (const Failure& failure) {
            error = "line " + std::to_string(number) + ": " + failure.what;
            return false;
        }
    }
    return true;
}

}  // namespace OEMText
