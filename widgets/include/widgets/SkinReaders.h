#pragma once
// Readers that turn skin values of the OEM tree into toolkit objects, and apply
// the values of one skin group to standard controls.
//
// Images and animations are the complete bytes of a file in a binary value; a
// value of another type, empty bytes or bytes no registered handler decodes
// give an empty object (IsOk() false): nothing is logged or thrown. Fonts are a
// group of small typed values; loadFont reads "Name", "Size", "Bold", "Italics"
// and "Underline" without a presence test, so a missing one throws
// OEM::OEMError. UI thread only; no state is kept between calls.
#include <cstdint>
#include <map>
#include <string>

#include <wx/animate.h>
#include <wx/anybutton.h>
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/imaglist.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>

class Group;
class Value;

namespace WXUtils {

wxBitmap loadBitmap(const Value& value);
// Scaled by the screen resolution (ScreenResolution.h) so that the pixel height
// stays what it is at 96 dpi. A face the system does not know is left to the
// toolkit.
wxFont loadFont(const Group& group);
wxAnimation loadAnimation(const Value& value);

// Group readers: absent keys are skipped, invalid images are not applied. The
// counts are the skin values applied (a fallback does not count).
// "Animation" and "Idle" (the inactive bitmap).
int32_t loadAnimationCtrl(const Group& group, wxAnimationCtrl& control);
// "Default", "Disabled", "Hover", "Selected", "Focus"; a missing or invalid
// hover, pressed or focused bitmap falls back to a valid "Default".
int32_t loadButtonBitmaps(const Group& group, wxAnyButton& button);
// "Image".
bool loadStaticBitmap(const Group& group, wxStaticBitmap& control);
// Every name of `indices` in key order: its image added to the list and its
// index stored, or -1 when the value is missing, undecodable or refused by the
// list. True only when every name received an image.
bool loadImageList(wxImageList& list, std::map<std::string, int>& indices, const Group& group);

// The window's icon from the bitmap at `path` (a path of `root`), when the
// definition has a valid one (true).
bool applyWindowIcon(const Group& root, const std::string& path, wxTopLevelWindow& window);

// One value already found: decoded and, when valid, applied (true).
bool applyAnimation(const Value& value, wxAnimationCtrl& control);
bool applyButtonBitmap(const Value& value, wxAnyButton& button);
bool applyStaticBitmap(const Value& value, wxStaticBitmap& control);

}  // namespace WXUtils
