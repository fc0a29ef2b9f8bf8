#pragma once
// The print dialog's output file ("print to file") as the desktop's print
// settings hold it: the toolkit passes no file name to the GTK print dialog
// and reads none back, so the setting is reached in GTK's own settings
// object, found at run time in the toolkit's already loaded GTK. UI thread only.
#include <functional>
#include <string>

class wxPrintData;

// Proposes `uri` (a "file://" URI) to the next print dialog over `data`;
// false where the print settings are not GTK's.
bool setPrintOutputURI(wxPrintData& data, const std::string& uri);
// The output URI `data` holds (after a print: the one chosen); empty when none.
std::string getPrintOutputURI(const wxPrintData& data);

// While it lives, every print job the toolkit runs that prints to a file asks
// `mayPrintTo` with that file's URI once the print dialog has closed, before a
// page is drawn or a byte written there; on false the job is cancelled and
// nothing is written (the toolkit's list of recent files gets nothing either).
// Jobs to a printer are not asked. UI thread only; one at a time.
class PrintOutputGuard {
public:
    explicit PrintOutputGuard(std::function<bool(const std::string& uri)> mayPrintTo);
    ~PrintOutputGuard();
    PrintOutputGuard(const PrintOutputGuard&) = delete;
    PrintOutputGuard& operator=(const PrintOutputGuard&) = delete;

private:
    friend struct PrintOutputHook;
    // The job of `operation` is about to print: cancelled unless allowed.
    void judge(void* operation);

    std::function<bool(const std::string&)> m_mayPrintTo;
    unsigned m_signal = 0;
    unsigned long m_hook = 0;
};
