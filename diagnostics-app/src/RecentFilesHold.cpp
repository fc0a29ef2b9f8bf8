/*
 * Puts a condition on the writing of GTK's list of recent files. A class handler replaces the one
 * for "changed", asks the stored rule about the file's path, and passes the signal on only if the
 * rule agrees or none is set.
 */
#include "diagnosticsapp/RecentFilesHold.h"

#include <dlfcn.h>

#include <glib-object.h>

#include "framework/LogEntry.h"

namespace {

std::function<bool(const std::string&)>& rule() {
    static std::function<bool(const std::string&)> mayWrite;
    return mayWrite;
}

// In place of the list's own "changed" handler, which writes the file.
void onChanged(GObject* manager) {
    // The property is handed out as a new string that has to be freed, hence the copy into `path`
    // first.
    gchar* file = nullptr;
    g_object_get(manager, "filename", &file, nullptr);
    const std::string path = file != nullptr ? file : "";
    g_free(file);
    if (rule() && !rule()(path)) {
        KX_LOG(Log::llWarning) << "The toolkit's list of recent files " << path
                               << " is not written: it lies on a card of this run";
        return;
    }
    // Runs the handler that was replaced, and with it the writing of the file.
    g_signal_chain_from_overridden_handler(manager);
}

}  // namespace

bool holdRecentFiles(std::function<bool(const std::string& path)> mayWrite) {
    rule() = std::move(mayWrite);
    // Set up on the first call only; later calls exchange the rule and return the first result.
    // The GTK function is looked up at run time, and without it the answer stays false.
    static const bool held = [] {
        using TypeGetter = GType (*)();
        const auto getType = reinterpret_cast<TypeGetter>(::dlsym(RTLD_DEFAULT, "gtk_recent_manager_get_type"));
        if (getType == nullptr) return false;
        // The class (and its signal) exists once referenced; kept for the run.
        g_type_class_ref(getType());
        g_signal_override_class_handler("changed", getType(), G_CALLBACK(onChanged));
        return true;
    }();
    return held;
}
