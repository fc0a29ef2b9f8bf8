#include "gui/ShutdownWatch.h"

#include <dlfcn.h>

#include <utility>

#include <glib-object.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "framework/LogEntry.h"
#include "framework/ShutdownSignal.h"

namespace Application {

namespace {

// The toolkit's "cancel" answer of a dialog.
constexpr int kResponseCancel = -6;

// Answers Cancel to the toolkit's own modal dialogs that no window of ours
// wraps: the print dialog runs such a dialog in a loop of its own, which
// EndModal cannot reach; its answer ends that loop as the user's Cancel does.
// Whether there was one.
bool cancelNativeDialogs() {
    using ListToplevels = GList* (*)();
    const auto listToplevels = reinterpret_cast<ListToplevels>(::dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    const GType dialogType = g_type_from_name("GtkDialog");
    if (listToplevels == nullptr || dialogType == 0) return false;
    bool found = false;
    GList* windows = listToplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        auto* window = static_cast<GObject*>(item->data);
        if (!G_TYPE_CHECK_INSTANCE_TYPE(window, dialogType)) continue;
        bool ours = false;
        for (wxWindow* own : wxTopLevelWindows) ours = ours || static_cast<void*>(own->GetHandle()) == window;
        gboolean visible = FALSE, modal = FALSE;
        g_object_get(window, "visible", &visible, "modal", &modal, nullptr);
        if (ours || !visible || !modal) continue;
        g_signal_emit_by_name(window, "response", kResponseCancel);
        found = true;
    }
    g_list_free(windows);
    return found;
}

}  // namespace

ShutdownWatch::ShutdownWatch(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    m_modal.Register();
    Start(100, wxTIMER_CONTINUOUS);
}

ShutdownWatch::~ShutdownWatch() {
    Stop();
}

int ShutdownWatch::ModalDialogs::Enter(wxDialog* dialog) {
    running.push_back(dialog);
    return wxID_NONE;
}

void ShutdownWatch::ModalDialogs::Exit(wxDialog* dialog) {
    for (auto it = running.end(); it != running.begin();) {
        if (*--it == dialog) {
            running.erase(it);
            break;
        }
    }
}

void ShutdownWatch::Notify() {
    if (!m_pending) {
        m_pending = takeShutdownRequest();
        if (m_pending) {
            const ShutdownRequest request = lastShutdownRequest();
            KX_LOG(Log::llInfo) << "Asked to end: signal " << request.signal << " from process " << request.sender;
        }
    }
    if (!m_pending) return;
    // A modal dialog lives in a frame of the stack below: closing its parent
    // now would delete it there. Only the innermost loop can end: one ended
    // under another that still runs is marked as not modal but goes on
    // running, and its dialog (on the stack) would be deleted with its parent.
    // So the innermost ends first, the next one once its ShowModal returned.
    if (!m_modal.running.empty()) {
        // A dialog the toolkit runs in a loop of its own (the print dialog)
        // is the innermost, above any of ours.
        if (cancelNativeDialogs()) return;
        wxDialog* innermost = m_modal.running.back();
        if (innermost->IsModal()) innermost->EndModal(wxID_CANCEL);
        return;
    }
    // A dialog shown before the watch existed.
    wxDialog* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal()) modal = dialog;
    }
    if (modal != nullptr) {
        modal->EndModal(wxID_CANCEL);
        return;
    }
    m_pending = false;
    if (m_onRequest) m_onRequest();
}

}  // namespace Application
