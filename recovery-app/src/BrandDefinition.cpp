/*
 * Turns one configuration value into a camera brand: the value's name gives the brand name, its
 * text a list of regular expressions. The constructor matches these against the names of the
 * offered file types and keeps the types that fit; the other methods only read that result.
 */
#include "recovery-app/BrandDefinition.h"

#include <cstdlib>

#include "engine/Kestrix.h"
#include "fileinf/FileTypes.h"
#include "framework/LogEntry.h"
#include "framework/RegexMatch.h"
#include "framework/RegexMatcher.h"
#include "framework/TextUtils.h"
#include "framework/Value.h"
#include "recovery-app/ScanMode.h"

namespace {

// "07 Nikon" -> "Nikon": a prefix before the first blank that strtol reads whole
// (an empty one too) is a sort number. Anything else is part of the name.
std::string brandName(const std::string& valueName) {
    const size_t blank = valueName.find(' ');
    if (blank == std::string::npos) return valueName;
    const std::string prefix = valueName.substr(0, blank);
    char* end = nullptr;
    std::strtol(prefix.c_str(), &end, 10);
    // For "Nikon Z" strtol reads no digits and end stays at the "N", so the whole name is kept.
    if (end == nullptr || *end != '\0') return valueName;
    return Utils::trim(valueName.substr(blank + 1));
}

}  // namespace

BrandDefinition::BrandDefinition(const Value& value, const std::vector<uint32_t>& fileTypeList)
    : m_valueName(value.getName()), m_name(brandName(value.getName())) {
    std::vector<std::string> pieces;
    Utils::split(value.getVariant().getString(), ";,", " \t", pieces);
    std::vector<RegexMatcher> patterns;
    for (const std::string& piece : pieces) {
        RegexMatcher matcher(piece, false);
        // An invalid pattern is logged and dropped; the brand still works with the remaining ones.
        if (matcher.isValid())
            patterns.push_back(std::move(matcher));
        else
            KX_LOG(Log::llError) << m_valueName << " file type pattern '" << piece
                                 << "' is not a valid regular expression";
    }
    RegexMatch match;
    for (uint32_t type : fileTypeList) {
        const std::string name = FileInf::getFileTypeName(type);
        for (const RegexMatcher& pattern : patterns) {
            if (!match.match(pattern, name)) continue;
            m_fileTypes.push_back(type);
            // Stopping at the first match keeps a type that fits several patterns from being added
            // once per pattern.
            break;
        }
    }
    // A single image type among the matches is enough for the brand to narrow the image category.
    for (uint32_t type : m_fileTypes) {
        const int32_t category = KXApp::DataTypeCategory::fromFileCategory(KX::getFileTypeCategory(type));
        m_narrowsImage = m_narrowsImage || category == KXApp::DataTypeCategory::Image;
    }
}

bool BrandDefinition::narrowsCategory(int32_t category) const {
    // Cameras of every brand record movies in the common containers (MP4,
    // MOV, MPEG, AVI): a brand keeps them all.
    return category == KXApp::DataTypeCategory::Image && m_narrowsImage;
}

bool BrandDefinition::takesFileType(uint32_t type) const {
    for (uint32_t taken : m_fileTypes)
        if (taken == type) return true;
    return false;
}

// Switches each of the brand's types on, or off when it is in excluded. Types outside the brand
// keep the state the engine already has for them, so the caller must set those itself.
void BrandDefinition::enableFileTypes(KX::Kestrix& engine, const std::set<uint32_t>& excluded) const {
    for (uint32_t type : m_fileTypes) engine.enableFileType(type, excluded.count(type) == 0);
}
