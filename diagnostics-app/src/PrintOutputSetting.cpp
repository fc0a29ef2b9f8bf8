/*
 * Stores and reads the output URI in GTK's print settings, and stops a print to a file whose
 * target is refused. The guard hooks the "begin-print" signal; for each emission the hook hands
 * the operation to judge, which reads the URI, asks the callback and cancels on a refusal. The GTK
 * functions are looked up by name at run time, so a missing one leads to a false or empty result
 * or to no check, not to a failed start.
 */
#include "diagnosticsapp/PrintOutputSetting.h"

#include <dlfcn.h>

#include <utility>

#include <glib-object.h>
#include <wx/cmndata.h>
#include <wx/gtk/print.h>

#include "framework/LogEntry.h"

namespace {

constexpr const char* kOutputURI = "output-uri";

using SettingsSet = void (*)(GtkPrintSettings*, const char*, const char*);
using SettingsGet = const char* (*)(GtkPrintSettings*, const char*);

GtkPrintSettings* settingsOf(const wxPrintData& data) {
    // Native data of another kind gives null here, which both callers treat as having no settings.
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    return native != nullptr ? native->GetPrintConfig() : nullptr;
}

template <typename Function>
Function gtkFunction(const char* name) {
    // Searches the libraries already loaded into the process. The cast is unchecked, so the type
    // named by the caller must match the real signature of the function.
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool setPrintOutputURI(wxPrintData& data, const std::string& uri) {
    GtkPrintSettings* settings = settingsOf(data);
    const auto set = gtkFunction<SettingsSet>("gtk_print_settings_set");
    // False tells the caller that the URI was not stored.
    if (settings == nullptr || set == nullptr) return false;
    set(settings, kOutputURI, uri.c_str());
    return true;
}

std::string getPrintOutputURI(const wxPrintData& data) {
    GtkPrintSettings* settings = settingsOf(data);
    const auto get = gtkFunction<SettingsGet>("gtk_print_settings_get");
    if (settings == nullptr || get == nullptr) return std::string();
    const char* uri = get(settings, kOutputURI);
    // The text belongs to the settings object, so a copy is returned; an unset URI and missing
    // settings both give an empty string.
    return uri != nullptr ? std::string(uri) : std::string();
}

// The dialog's choice reaches the operation's settings before "begin-print";
// the file is written only once every page is drawn, and not at all for a job
// cancelled before. An emission hook runs before the toolkit's own handler.
struct PrintOutputHook {
    static gboolean onBeginPrint(GSignalInvocationHint*, guint count, const GValue* values, gpointer guard) {
        // The first value of an emission is the object that sent the signal, here the print
        // operation.
        if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]))
            static_cast<PrintOutputGuard*>(guard)->judge(g_value_get_object(&values[0]));
        // TRUE keeps the hook installed; FALSE would remove it after the first print.
        return TRUE;
    }
};

namespace {

using TypeGetter = GType (*)();
using OperationSettings = GtkPrintSettings* (*)(gpointer);
using OperationCancel = void (*)(gpointer);

}  // namespace

PrintOutputGuard::PrintOutputGuard(std::function<bool(const std::string& uri)> mayPrintTo)
    : m_mayPrintTo(std::move(mayPrintTo)) {
    const auto getType = gtkFunction<TypeGetter>("gtk_print_operation_get_type");
    if (getType == nullptr) {
        KX_LOG(Log::llError) << "The toolkit has no print operation: where a print to a file goes is not checked";
        return;
    }
    // The class (and its signals) exists once referenced; kept for the run.
    static const gpointer type = g_type_class_ref(getType());
    (void)type;
    m_signal = g_signal_lookup("begin-print", getType());
    if (m_signal == 0) return;
    // An emission hook sees the signal from every print operation in the process, not from one
    // instance. It keeps the bare this pointer, so the guard must stay at its address until the
    // destructor removes the hook.
    m_hook = g_signal_add_emission_hook(m_signal, 0, &PrintOutputHook::onBeginPrint, this, nullptr);
}

PrintOutputGuard::~PrintOutputGuard() {
    if (m_hook != 0) g_signal_remove_emission_hook(m_signal, m_hook);
}

void PrintOutputGuard::judge(void* operation) {
    const auto settingsOfOperation = gtkFunction<OperationSettings>("gtk_print_operation_get_print_settings");
    const auto get = gtkFunction<SettingsGet>("gtk_print_settings_get");
    const auto cancel = gtkFunction<OperationCancel>("gtk_print_operation_cancel");
    // All three functions are needed to reach a verdict and carry it out, so they are looked up
    // before the operation is touched.
    if (settingsOfOperation == nullptr || get == nullptr || cancel == nullptr) return;
    GtkPrintSettings* settings = settingsOfOperation(operation);
    // Only the file printer's options give an output URI.
    const char* uri = settings != nullptr ? get(settings, kOutputURI) : nullptr;
    // A job without an output URI goes on without the callback being asked.
    if (uri == nullptr || *uri == '\0') return;
    // With no callback set the test fails, so a print to a file is then cancelled.
    if (m_mayPrintTo && m_mayPrintTo(uri)) return;
    KX_LOG(Log::llInfo) << "Print to " << uri << " cancelled before anything was written";
    cancel(operation);
}
