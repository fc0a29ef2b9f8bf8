#include "diagnosticsapp/ReportPrintout.h"

void ReportPrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) {
    wxHtmlPrintout::GetPageInfo(minPage, maxPage, selPageFrom, selPageTo);
    // No selection (0) means every page to the print dialog.
    if (*selPageTo < *selPageFrom) {
        *selPageFrom = 0;
        *selPageTo = 0;
    }
}
