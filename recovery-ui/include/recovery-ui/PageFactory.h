#pragma once
// Which page class stands for each page kind. The program registers its pages
// at start; a kind without a registered page gets a placeholder page that says
// this step is not available yet. UI thread only.
#include <cstdint>
#include <functional>

#include <wx/gdicmn.h>

class wxWindow;

namespace KXUI {

class BasePage;

using PageMaker = std::function<BasePage*(wxWindow* parent)>;

// Replaces the maker of a kind (an empty maker restores the placeholder).
void registerPage(int32_t kind, PageMaker maker);
// A new page of the kind as a child of `parent`; null outside 0..6.
BasePage* makePage(int32_t kind, wxWindow* parent);
// The page's initial size (the page sizer then sets the real one).
wxSize getInitialPageSize(int32_t kind);
// The pages built so far: the Welcome page.
void registerBuiltPages();

}  // namespace KXUI
