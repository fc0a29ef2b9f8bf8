/*
 * Routes wxWidgets assertion failures into the application's error log by installing a handler in
 * place of the toolkit's own.
 */
#include "gui/ToolkitAsserts.h"

#include <wx/debug.h>
#include <wx/string.h>

#include "framework/LogEntry.h"

namespace Application {

namespace {

void logAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
               const wxString& message) {
    // The separator is written only with a message, so a bare condition does not end in a dangling
    // dash.
    KX_LOG(Log::llError) << "Toolkit check failed: " << file.utf8_string() << "(" << line << ") in "
                         << function.utf8_string() << ": " << condition.utf8_string()
                         << (message.empty() ? "" : " - ") << message.utf8_string();
}

}  // namespace

void logToolkitAsserts() {
    wxSetAssertHandler(logAssert);
}

}  // namespace Application
