#pragma once
// The print dialog's output file ("print to file") as the desktop's print
// settings hold it: the toolkit passes no file name to the GTK print dialog
// and reads none back, so the setting is reached in GTK's own settings
// object, found at run time in the toolkit's already loaded GTK. UI thread only.
#include <string>

class wxPrintData;

// Proposes `uri` (a "file://" URI) to the next print dialog over `data`;
// false where the print settings are not GTK's.
bool setPrintOutputURI(wxPrintData& data, const std::string& uri);
// The output URI `data` holds (after a print: the one chosen); empty when none.
std::string getPrintOutputURI(const wxPrintData& data);
