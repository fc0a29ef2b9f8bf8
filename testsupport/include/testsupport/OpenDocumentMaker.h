#pragma once
// OpenDocument files as an office program writes them (the stored "mimetype"
// entry first, a deflated content.xml of some 10 KB), made by Python's
// zipfile module.
#include <cstdlib>
#include <fstream>
#include <string>

namespace TestSupport {

// Writes an OpenDocument file of `kind` ("text", "spreadsheet",
// "presentation", "graphics") to `path`; false when Debian's python3 failed
// (the one the package list installs, whatever else the PATH holds).
inline bool makeOpenDocument(const std::string& path, const std::string& kind) {
    const std::string script = path + ".py";
    std::ofstream(script)
        << "import sys, zipfile\n"
           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
           "    z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.' + sys.argv[2],\n"
           "               compress_type=zipfile.ZIP_STORED)\n"
           "    z.writestr('content.xml', '<office:document-content>' + sys.argv[2] +\n"
           "               ' '.join(str(i * i) for i in range(3000)) + '</office:document-content>')\n"
           "    z.writestr('META-INF/manifest.xml', '<manifest/>')\n";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' " + kind;
    const bool made = std::system(command.c_str()) == 0;
    std::remove(script.c_str());
    return made;
}

}  // namespace TestSupport
