#include "diagnosticsapp/PrintOutputSetting.h"

#include <dlfcn.h>

#include <wx/cmndata.h>
#include <wx/gtk/print.h>

namespace {

constexpr const char* kOutputURI = "output-uri";

using SettingsSet = void (*)(GtkPrintSettings*, const char*, const char*);
using SettingsGet = const char* (*)(GtkPrintSettings*, const char*);

GtkPrintSettings* settingsOf(const wxPrintData& data) {
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    return native != nullptr ? native->GetPrintConfig() : nullptr;
}

template <typename Function>
Function gtkFunction(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool setPrintOutputURI(wxPrintData& data, const std::string& uri) {
    GtkPrintSettings* settings = settingsOf(data);
    const auto set = gtkFunction<SettingsSet>("gtk_print_settings_set");
    if (settings == nullptr || set == nullptr) return false;
    set(settings, kOutputURI, uri.c_str());
    return true;
}

std::string getPrintOutputURI(const wxPrintData& data) {
    GtkPrintSettings* settings = settingsOf(data);
    const auto get = gtkFunction<SettingsGet>("gtk_print_settings_get");
    if (settings == nullptr || get == nullptr) return std::string();
    const char* uri = get(settings, kOutputURI);
    return uri != nullptr ? std::string(uri) : std::string();
}
