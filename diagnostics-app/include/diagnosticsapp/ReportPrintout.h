#pragma once
// The report's printout. Before the print dialog the pages are not counted
// yet; the toolkit's HTML printout then offers a page range that ends before
// the second page. This one offers every page until they are counted, and
// all counted pages after. UI thread only.
#include <wx/html/htmprint.h>

class ReportPrintout : public wxHtmlPrintout {
public:
    explicit ReportPrintout(const wxString& title) : wxHtmlPrintout(title) {}
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;
};
