/*
 * Keeps a configuration tree in an XML file in which each element is named after its node or value
 * and carries a Type attribute. Loading reads the whole file, parses it and lets readElement()
 * build the tree, giving null if any step fails. Saving builds a document with writeNode(), prints
 * it to memory and hands the text to writeWholeFile().
 */
#include "framework/StoreXMLFile.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <tinyxml2.h>

#include "framework/ConfigNode.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "platform/AtomicFile.h"

namespace Configuration {

namespace {

using tinyxml2::XMLElement;

// Settings files are small; anything far larger is not one of ours.
constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

// Leading white space, then the longest decimal number; 0 without one.
// Independent of the C locale's decimal point.
float parseFloat(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
    if (*text == '+') ++text;
    double value = 0.0;
    // Text after the number is ignored: "1.5abc" gives 1.5. Without a number, value keeps its 0.0.
    std::from_chars(text, text + std::char_traits<char>::length(text), value);
    return static_cast<float>(value);
}

// One child without a Type, of an unknown kind, or without a Value where one is needed makes the
// whole load fail. The node may be partly filled by then, so load() drops it.
bool readElement(const XMLElement& element, ConfigNode& node) {
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* type = child->Attribute("Type");
        if (!type) return false;
        const std::string kind = type;
        // A group needs no Value; its own children are read into the node of the same name.
        if (kind == "Group") {
            if (!readElement(*child, node.getNode(child->Name()))) return false;
            continue;
        }
        const char* value = child->Attribute("Value");
        if (!value || (kind != "Integer" && kind != "String" && kind != "Float")) return false;
        ConfigValue& target = node.getValue(child->Name());
        if (kind == "Integer")
            target.setInt(ConfigValue::parseInt(value));
        else if (kind == "String")
            target.setString(value);
        else
            target.setFloat(parseFloat(value));
    }
    return true;
}

// Marks the element as a group, then writes child nodes before values. New elements belong to the
// document, which frees them.
void writeNode(tinyxml2::XMLDocument& document, const ConfigNode& node, XMLElement& element) {
    element.SetAttribute("Type", "Group");
    for (int32_t i = 0; i < node.getChildCount(); ++i) {
        const ConfigNode& child = *node.getChildAt(i);
        XMLElement* childElement = document.NewElement(child.getName().c_str());
        element.InsertEndChild(childElement);
        writeNode(document, child, *childElement);
    }
    for (int32_t i = 0; i < node.getValueCount(); ++i) {
        const ConfigValue& value = *node.getValueAt(i);
        const char* type = nullptr;
        std::string text;
        switch (value.getType()) {
        case ConfigValue::Integer:
            type = "Integer";
            text = std::to_string(value.getInt());
            break;
        case ConfigValue::Text:
            type = "String";
            text = value.getText();
            break;
        case ConfigValue::Float:
            type = "Float";
            text = Utils::toString(value.getFloat());
            break;
        default:
            continue;  // never set: not written
        }
        XMLElement* valueElement = document.NewElement(value.getName().c_str());
        valueElement->SetAttribute("Type", type);
        valueElement->SetAttribute("Value", text.c_str());
        element.InsertEndChild(valueElement);
    }
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    Files::File file(path);
    if (!file.open(false)) return false;
    const int64_t size = file.getSize();
    // The limit also keeps the size within the 32 bits that read() takes.
    if (size < 0 || size > kMaxFileSize) return false;
    bytes.resize(static_cast<size_t>(size));
    // A short read counts as failure, so a partly read file never reaches the parser.
    return size == 0 || file.read(bytes.data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
}

// The new content goes to a file of its own beside the target, which then
// replaces the target in one rename: a full disk or a crash part-way leaves the
// previous file intact.
bool writeWholeFile(const std::string& path, const char* bytes, uint32_t size) {
    // The random tag keeps two writers of the same path from sharing one temporary file.
    const uint64_t tag = Utils::random64();
    const std::string temporary = path + ".tmp-" + Utils::toHex(&tag, sizeof tag, false);
    {
        Files::File file(temporary);
        if (!file.create(true)) return false;
        if (file.write(bytes, size) != size) {
            file.close();
            Files::deleteFile(temporary);
            return false;
        }
    }
    // Runs after the block above has ended the File object. If the replacement fails, the
    // temporary file is removed and the target keeps its old content.
    if (!Platform::replaceFile(temporary, path)) {
        Files::deleteFile(temporary);
        return false;
    }
    return true;
}

}  // namespace

// A leading ~ is replaced by HOME and a slash: with HOME=/home/me, "~/app.xml" becomes
// "/home/me//app.xml", where the doubled slash counts as one. Without HOME the path stays as
// given.
StoreXMLFile::StoreXMLFile(const std::string& filePath) : m_filePath(filePath) {
    const char* home = std::getenv("HOME");
    if (!m_filePath.empty() && m_filePath[0] == '~' && home) m_filePath = std::string(home) + "/" + m_filePath.substr(1);
    KX_LOG(Log::llDebug) << "Configuration file " << m_filePath;
}

// Writes an empty configuration, which replaces the content of a file already there.
bool StoreXMLFile::open() { return save(ConfigNode()); }

std::unique_ptr<ConfigNode> StoreXMLFile::load() {
    if (m_filePath.empty()) return nullptr;
    std::string bytes;
    if (!readWholeFile(m_filePath, bytes)) return nullptr;
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return nullptr;
    // The first element is taken as the root whatever its name; its own Type is not checked.
    const XMLElement* first = document.FirstChildElement();
    if (!first) return nullptr;
    auto root = std::make_unique<ConfigNode>();
    if (!readElement(*first, *root)) return nullptr;
    return root;
}

bool StoreXMLFile::save(const ConfigNode& root) {
    if (m_filePath.empty()) return false;
    tinyxml2::XMLDocument document;
    XMLElement* config = document.NewElement("Config");
    document.InsertEndChild(config);
    writeNode(document, root, *config);

    const std::string folder = Files::getDirectory(m_filePath);
    // Missing folders are created first, since the temporary file is written there too. An empty
    // folder means a bare file name, which needs none.
    if (!folder.empty() && !Files::isDirectory(folder) && !Files::createDirectories(folder)) return false;
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize() counts the terminating zero, which must not end up in the file.
    return writeWholeFile(m_filePath, printer.CStr(), static_cast<uint32_t>(printer.CStrSize() - 1));
}

}  // namespace Configuration
