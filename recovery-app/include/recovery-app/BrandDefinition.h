#pragma once
// One camera brand of the OEM group "Settings/Brands": its name and the content
// file types its cameras write. A brand narrows only the photos, and the videos
// when it lists video types; music and other files stay as the user ticked them. The value's name is an optional sort number, a
// blank and the brand's name ("07 Nikon"); its text lists file-type name patterns
// (PCRE, caseless, found anywhere in the name) separated by ";" or ",".
// Built once; a brand never changes afterwards. UI thread only.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Value;

namespace KX {
class Kestrix;
}

class BrandDefinition {
public:
    // Takes from `fileTypeList`, in its order, every type whose name one of the
    // patterns finds. A pattern that does not compile is logged and dropped.
    BrandDefinition(const Value& value, const std::vector<uint32_t>& fileTypeList);

    // The OEM value's name as stored, number included; brands sort by it.
    const std::string& getValueName() const { return m_valueName; }
    // The name shown and stored as the selected brand.
    const std::string& getName() const { return m_name; }
    const std::vector<uint32_t>& getFileTypes() const { return m_fileTypes; }
    // True when the brand decides which types of that category (a
    // DataTypeCategory) are looked for: Image, when it lists a photo type.
    // Videos are never narrowed.
    bool narrowsCategory(int32_t category) const;
    bool takesFileType(uint32_t type) const;

    // Enables the brand's types in the engine, except `excluded` ones, which are
    // disabled. Other types are left as they are.
    void enableFileTypes(KX::Kestrix& engine, const std::set<uint32_t>& excluded) const;

private:
    std::string m_valueName;
    std::string m_name;
    std::vector<uint32_t> m_fileTypes;
    bool m_narrowsImage = false;
};
