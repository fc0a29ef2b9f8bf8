// kxoem SOURCE... OUTPUT: turns the readable OEM definition, kept in one or
// more SOURCE fragments read in the order given, into the binary OEM file
// OUTPUT. Exit code 0 on success; otherwise 1, a message on standard error
// and OUTPUT left as it was.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "OEMText.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/OEMBlockStore.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kxoem SOURCE... OUTPUT\n");
        return 1;
    }
    const std::string output = argv[argc - 1];
    OEMBlockStore oem;
    for (int i = 1; i < argc - 1; ++i) {
        const std::string source = argv[i];
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read\n", source.c_str());
            return 1;
        }
        std::ostringstream text;
        text << in.rdbuf();
        std::string error;
        if (!OEMText::parse(text.str(), Files::getDirectory(source), oem.getRoot(), error)) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
            return 1;
        }
    }
    // Written beside the output and renamed, so a failed run leaves no
    // half-written definition where the build expects a good one.
    const std::string partial = output + ".partial";
    Files::File file(partial);
    const bool written = file.create(false) && oem.write(file);
    file.close();
    if (!written || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", output.c_str());
        Files::deleteFile(partial);
        return 1;
    }
    return 0;
}
