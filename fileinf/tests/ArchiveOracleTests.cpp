// Archives and documents made by the usual tools in the test's set-up,
// identified whole: the estimated size must equal 7-Zip's physical size (or
// the file size), and the entry counts, sizes and encryption what 7-Zip lists.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "testsupport/OracleTools.h"

using namespace TestSupport;

namespace {

// The file's bytes are freed on return, so the FileInfo handed back must not point into them. The
// length is passed as 32 bits, which limits this to files below 4 GiB.
std::unique_ptr<FileInfo> identifyFile(const std::string& path) {
    const std::string bytes = ScratchFolder::read(path);
    return FileInf::identifyBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

std::string randomBytes(size_t n, uint32_t seed) {
    // The seed fixes the sequence, so each run packs the same bytes and a failure can be repeated.
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// A small tree: incompressible and compressible files, a nested folder and an
// empty one.
void makeTree(const ScratchFolder& folder) {
    // The / operator binds before +, so each path is complete before the quotes are put around it.
    // The folders must exist before the files are written into them.
    runTool("mkdir -p '" + folder / "tree/sub/deeper" + "' '" + folder / "tree/empty" + "'");
    writeFileBytes(folder / "tree/random.bin", randomBytes(70000, 1));
    // 5004 bytes that shrink to very little, so packed and unpacked totals differ clearly, unlike
    // for the random files.
    writeFileBytes(folder / "tree/sub/text.txt", std::string(5000, 'a') + "end\n");
    writeFileBytes(folder / "tree/sub/deeper/small.bin", randomBytes(300, 2));
}

// The sums over a 7-Zip listing that the FileInfo counters are compared with.
struct Totals {
    uint32_t files = 0, folders = 0;
    uint64_t size = 0, packed = 0;
    bool encrypted = false;
};

Totals totalsOf(const SevenZipListing& listing) {
    Totals t;
    for (const auto& entry : listing.entries) {
        const auto folder = entry.find("Folder");
        // Only a "+" marks a folder; an entry without the field counts as a file, because not
        // every listing has it.
        if (folder != entry.end() && folder->second == "+")
            ++t.folders;
        else
            ++t.files;
        // A field can be present but empty, and std::stoull throws on an empty string, so such
        // entries add nothing.
        if (auto v = entry.find("Size"); v != entry.end() && !v->second.empty()) t.size += std::stoull(v->second);
        if (auto v = entry.find("Packed Size"); v != entry.end() && !v->second.empty())
            t.packed += std::stoull(v->second);
        // One encrypted entry is enough to call the archive encrypted.
        if (auto v = entry.find("Encrypted"); v != entry.end() && v->second == "+") t.encrypted = true;
    }
    return t;
}

}  // namespace

TEST(ArchiveOracle, ToolMadeArchivesMatchSevenZip) {
    struct Case {
        const char* name;
        const char* tool;
        const char* command;  // run in the scratch folder; makes `file`
        const char* file;
        uint32_t type;
        bool sizesFromHeaders;  // local headers carry the sizes (not streamed)
        bool cabinet;           // counts folders as 7-Zip's blocks, not entries
    };
    // In the streamed row the pipe keeps zip from going back to fill in sizes, so its local
    // headers lack them and the size checks are switched off. The cabinet row takes a branch of
    // its own below.
    const Case cases[] = {
        {"zip", "zip", "zip -qr a.zip tree", "a.zip", ftZIP, true, false},
        {"zip stored", "zip", "zip -qr0 s.zip tree", "s.zip", ftZIP, true, false},
        {"zip encrypted", "zip", "zip -qr -P secret e.zip tree", "e.zip", ftZIP, true, false},
        {"zip streamed", "zip", "zip -qr - tree | cat > p.zip", "p.zip", ftZIP, false, false},
        {"zip with comment", "zip", "zip -qr c.zip tree && echo 'a comment' | zip -qz c.zip", "c.zip", ftZIP, true,
         false},
        {"cabinet", "gcab", "gcab -cz x.cab tree/random.bin tree/sub/text.txt tree/sub/deeper/small.bin", "x.cab",
         ftCAB, true, true},
        {"arj", "arj", "arj a -r x.arj tree >/dev/null", "x.arj", ftARJ, true, false},
    };
    std::string missing;
    // Without 7-Zip there is nothing to compare with, so the whole test is skipped; a missing
    // packer further down costs only its own rows.
    if (!hasTool("7zz")) GTEST_SKIP() << "7zz (package 7zip) is not installed";
    ScratchFolder folder;
    makeTree(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!hasTool(c.tool)) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << c.tool << " is not installed\n";
            // GTEST_SKIP would leave the test here and drop the remaining rows, hence the message
            // and the continue.
            continue;
        }
        ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + c.command).status, 0);
        const SevenZipListing listing = listWith7zip(folder / c.file);
        // An empty archive section would make the at() call below throw, so the test stops here
        // with a clear message.
        ASSERT_FALSE(listing.archive.empty()) << "7-Zip cannot list it";
        const Totals expected = totalsOf(listing);

        const std::unique_ptr<FileInfo> info = identifyFile(folder / c.file);
        EXPECT_EQ(info->getFileType(), c.type);
        // Physical Size is the extent 7-Zip itself finds for the archive, found independently of
        // the parser under test.
        EXPECT_EQ(info->getEstimatedFileSize(), std::stoull(listing.archive.at("Physical Size")));
        EXPECT_EQ(info->getEncrypted(), expected.encrypted);
        if (c.cabinet) {
            EXPECT_EQ(info->getFileCount(), expected.files);
            // The directory count of a cabinet is its number of compression folders, which 7-Zip
            // does not list as entries, so expected.folders cannot be used. Packed sizes are not
            // compared for cabinets.
            EXPECT_EQ(info->getDirectoryCount(), 1u);  // gcab writes one folder
            EXPECT_EQ(info->getUncompressedSize(), expected.size);
            continue;
        }
        EXPECT_EQ(info->getFileCount(), expected.files);
        EXPECT_EQ(info->getDirectoryCount(), expected.folders);
        if (c.sizesFromHeaders) {
            EXPECT_EQ(info->getUncompressedSize(), expected.size);
            EXPECT_EQ(info->getCompressedSize(), expected.packed);
        }
    }
}

TEST(ArchiveOracle, CompiledHelpFromChmcmdIsSizedByItsHeader) {
    if (!hasTool("chmcmd")) GTEST_SKIP() << "chmcmd (package fp-utils) is not installed";
    ScratchFolder folder;
    writeFileBytes(folder / "index.html", "<html><body><p>" + std::string(3000, 'x') + "</p></body></html>\n");
    // The project file names the output, help.chm, which the read below relies on; the command
    // line gives no name.
    writeFileBytes(folder / "help.hhp",
                   "[OPTIONS]\nCompiled file=help.chm\nDefault topic=index.html\nTitle=T\n\n[FILES]\nindex.html\n");
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && chmcmd help.hhp >/dev/null").status, 0);
    const std::string chm = ScratchFolder::read(folder / "help.chm");
    // A run that reports success without writing the file must not pass as a match of two zero
    // sizes.
    ASSERT_FALSE(chm.empty());
    const std::unique_ptr<FileInfo> info = identifyFile(folder / "help.chm");
    EXPECT_EQ(info->getFileType(), uint32_t(ftCHM));
    EXPECT_EQ(info->getEstimatedFileSize(), chm.size());
}

TEST(ArchiveOracle, CorpusCompoundFileEndsWhereOlefileSaysItsSectorsEnd) {
    const std::string path = std::string(KX_CORPUS_DIR) + "/format-samples/FlashPix.ppt";
    // A missing file reads as empty, which serves as the test for its presence.
    if (ScratchFolder::read(path).empty()) GTEST_SKIP() << "corpus sample missing: " << path;
    // Tries the import with the same interpreter that does the calculation below, so a failure
    // there is a real one.
    if (runTool("/usr/bin/python3 -c 'import olefile'").status != 0)
        GTEST_SKIP() << "python3-olefile is not installed";
    // The header fills one sector in front of sector 0, hence the + 1: nine sectors of 512 bytes
    // end at 5120.
    const ToolResult sectors = runTool("/usr/bin/python3 -c \"import olefile; o = olefile.OleFileIO('" + path +
                                       "'); print((o.nb_sect + 1) * o.sectorsize)\"");
    ASSERT_EQ(sectors.status, 0);
    const std::unique_ptr<FileInfo> info = identifyFile(path);
    EXPECT_EQ(info->getFileType(), uint32_t(ftPPT));
    // std::stoull stops at the line end that print leaves behind the number.
    EXPECT_EQ(info->getEstimatedFileSize(), std::stoull(sectors.output));
}
