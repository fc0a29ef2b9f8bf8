// The card program: its application object does everything.
#include "diagnosticsapp/QZMApp.h"

wxIMPLEMENT_APP(QZMApp);
