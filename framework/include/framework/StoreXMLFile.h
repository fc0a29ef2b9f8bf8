#pragma once
// The configuration tree in an XML file: root element "Config" with
// Type="Group"; each node an element named by the node with Type="Group",
// holding its children's elements and then its values' elements; each value
// an element named by the value with Type ("Integer", "String" or "Float") and
// Value attributes. Node and value names must be valid XML names to load back.
//
// open() writes an empty tree over the file. load() accepts any name for the
// document's first element and fails as a whole on an element without "Type",
// an unknown "Type" or a value without "Value". save() creates the missing
// folders and replaces the file whole (temporary file renamed into place), so a
// failed save leaves the previous file as it was.
#include <string>

#include "framework/ConfigStore.h"

namespace Configuration {

class StoreXMLFile : public Store {
public:
    // A leading "~" becomes $HOME + "/" (when HOME is set). Logs the path at
    // debug level.
    explicit StoreXMLFile(const std::string& filePath);

    bool open() override;
    std::unique_ptr<ConfigNode> load() override;
    bool save(const ConfigNode& root) override;

    const std::string& getFilePath() const { return m_filePath; }

private:
    std::string m_filePath;
};

}  // namespace Configuration
