/*
 * Turns values held in a group into toolkit bitmaps, fonts and animations, and puts them on
 * controls. Image data goes from a binary variant through a memory stream to the toolkit's
 * decoder; absent or undecodable data ends as an invalid object instead of an error. The apply
 * functions test that object first and leave the control as it was when it is invalid. The
 * functions that fill a whole control look up fixed value names in a group and report what took
 * effect.
 */
#include "widgets/SkinReaders.h"

#include <wx/fontenum.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "framework/Group.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "widgets/ScreenResolution.h"

namespace WXUtils {

namespace {

// Gives -1 for a value of another type, so a stored -1 and a value that is no integer look the
// same to the caller. loadFont relies on this to fall back to the default size.
int32_t readInt(const Value& value) {
    const Variant& variant = value.getVariant();
    return variant.getType() == vtInt32 ? variant.getInt() : -1;
}

bool readBool(const Value& value) {
    const Variant& variant = value.getVariant();
    return variant.getType() == vtBool && variant.getBool();
}

// The blob of a binary value, or null when there is none to decode.
const Variant* imageBytes(const Value& value) {
    const Variant& variant = value.getVariant();
    if (variant.getType() != vtBinary || variant.getSize() == 0 || variant.getData() == nullptr) return nullptr;
    return &variant;
}

// The value of that name when the group holds one, else null.
const Value* findValue(const Group& group, const char* name) {
    const int32_t index = group.findValueIndex(name);
    return index >= 0 ? &group.getValueAt(index) : nullptr;
}

}  // namespace

wxBitmap loadBitmap(const Value& value) {
    const Variant* bytes = imageBytes(value);
    if (bytes == nullptr) return wxBitmap();
    // The stream reads straight from the variant's buffer without copying it, so the value has to
    // stay alive and unchanged until decoding is done.
    wxMemoryInputStream stream(bytes->getData(), bytes->getSize());
    // Undecodable bytes are an ordinary outcome: keep the toolkit from
    // reporting them in a message box.
    wxLogNull quiet;
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY, -1) || !image.IsOk()) return wxBitmap();
    return wxBitmap(image, -1);
}

bool applyWindowIcon(const Group& root, const std::string& path, wxTopLevelWindow& window) {
    // Returns false in two cases, no value at the path or no decodable image in it, and the window
    // keeps its current icon in both.
    if (!root.hasValue(path)) return false;
    const wxBitmap bitmap = loadBitmap(root.getValue(path));
    if (!bitmap.IsOk()) return false;
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    window.SetIcon(icon);
    return true;
}

wxFont loadFont(const Group& group) {
    wxString face = wxString::FromUTF8(group.getValue("Name").getVariant().getString());
    int32_t size = readInt(group.getValue("Size"));
    // When present, SizeWin replaces Size completely; the two are not combined.
    if (group.hasValue("SizeWin")) size = readInt(group.getValue("SizeWin"));
    const bool bold = readBool(group.getValue("Bold"));
    const bool italics = readBool(group.getValue("Italics"));
    const bool underline = readBool(group.getValue("Underline"));

    const wxSize dpi = getScreenResolution();
    int32_t pointSize = size;
    if (!(dpi.x == 96 && dpi.y == dpi.x)) {
        // Sizes are written for 96 DPI, so a denser screen needs fewer points for the same pixels.
        // At 144 DPI the factor is 1.5: size 12 becomes 8, and size 10 becomes 6.67, which the
        // cast cuts to 6.
        const float factor = static_cast<float>(dpi.y / 96.0);
        pointSize = static_cast<int32_t>(static_cast<float>(size) / factor);
    }
    // A size that is not a number (-1) scales to 0, a font nobody can read:
    // both get the toolkit's default size.
    if (pointSize < 1) pointSize = -1;
    // Skins name Windows faces; an unknown face would otherwise be kept as a
    // name the system substitutes silently.
    if (!face.empty() && !wxFontEnumerator::IsValidFacename(face)) face.clear();
    return wxFont(pointSize, wxFONTFAMILY_DEFAULT, italics ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
                  bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, underline, face, wxFONTENCODING_DEFAULT);
}

wxAnimation loadAnimation(const Value& value) {
    wxAnimation animation;
    const Variant* bytes = imageBytes(value);
    if (bytes == nullptr) return animation;
    wxMemoryInputStream stream(bytes->getData(), bytes->getSize());
    wxLogNull quiet;
    // After a failed load a fresh object is returned, so the caller's IsOk test never sees a
    // partly loaded animation.
    if (!animation.Load(stream, wxANIMATION_TYPE_ANY)) return wxAnimation();
    return animation;
}

bool applyAnimation(const Value& value, wxAnimationCtrl& control) {
    const wxAnimation animation = loadAnimation(value);
    if (!animation.IsOk()) return false;
    control.SetAnimation(animation);
    return true;
}

bool applyButtonBitmap(const Value& value, wxAnyButton& button) {
    const wxBitmap bitmap = loadBitmap(value);
    if (!bitmap.IsOk()) return false;
    button.SetBitmap(bitmap);
    return true;
}

bool applyStaticBitmap(const Value& value, wxStaticBitmap& control) {
    const wxBitmap bitmap = loadBitmap(value);
    if (!bitmap.IsOk()) return false;
    control.SetBitmap(bitmap);
    return true;
}

// Returns 0 to 2: one for the animation and one for the still picture shown while it is not
// playing. Either can fail without affecting the other.
int32_t loadAnimationCtrl(const Group& group, wxAnimationCtrl& control) {
    int32_t applied = 0;
    if (const Value* value = findValue(group, "Animation")) applied += applyAnimation(*value, control) ? 1 : 0;
    if (const Value* value = findValue(group, "Idle")) {
        const wxBitmap bitmap = loadBitmap(*value);
        if (bitmap.IsOk()) {
            control.SetInactiveBitmap(bitmap);
            ++applied;
        }
    }
    return applied;
}

// Counts only the pictures the group itself supplies, not the fallbacks. With decodable Default
// and Hover values alone the result is 2, although Selected and Focus are also set, to the Default
// picture.
int32_t loadButtonBitmaps(const Group& group, wxAnyButton& button) {
    int32_t applied = 0;
    // Stays invalid when Default is missing or undecodable; the loop below then has no fallback
    // and leaves states without a picture of their own untouched.
    wxBitmap normal;
    if (const Value* value = findValue(group, "Default")) {
        normal = loadBitmap(*value);
        if (normal.IsOk()) {
            button.SetBitmap(normal);
            ++applied;
        }
    }
    if (const Value* value = findValue(group, "Disabled")) {
        const wxBitmap bitmap = loadBitmap(*value);
        if (bitmap.IsOk()) {
            button.SetBitmapDisabled(bitmap);
            ++applied;
        }
    }
    // The states that fall back to the normal look.
    struct State {
        const char* key;
        void (wxAnyButton::*set)(const wxBitmapBundle&);
    };
    static const State states[] = {
        {"Hover", &wxAnyButton::SetBitmapCurrent},
        {"Selected", &wxAnyButton::SetBitmapPressed},
        {"Focus", &wxAnyButton::SetBitmapFocus},
    };
    for (const State& state : states) {
        wxBitmap bitmap;
        if (const Value* value = findValue(group, state.key)) bitmap = loadBitmap(*value);
        if (bitmap.IsOk()) {
            (button.*state.set)(bitmap);
            ++applied;
        } else if (normal.IsOk()) {
            (button.*state.set)(normal);
        }
    }
    return applied;
}

bool loadStaticBitmap(const Group& group, wxStaticBitmap& control) {
    const Value* value = findValue(group, "Image");
    return value != nullptr && applyStaticBitmap(*value, control);
}

// The keys of the map choose which images to load, and its values are overwritten with list
// positions. The map is walked in key order, so with an empty list and keys a, b and c, where b
// has no image, the values become 0, -1 and 1 and the result is false. An empty map gives true.
bool loadImageList(wxImageList& list, std::map<std::string, int>& indices, const Group& group) {
    bool all = true;
    for (auto& [name, index] : indices) {
        index = -1;
        const Value* value = findValue(group, name.c_str());
        const wxBitmap bitmap = value != nullptr ? loadBitmap(*value) : wxBitmap();
        // A list refuses an image of another size with -1: that name has no image either.
        if (bitmap.IsOk()) index = list.Add(bitmap);
        if (index < 0) all = false;
    }
    return all;
}

}  // namespace WXUtils
