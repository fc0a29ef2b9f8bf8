// The file a print job writes: a job that does not finish leaves the name as
// it found it, one that finishes leaves only its printout.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "diagnosticsapp/PrintTarget.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(PrintTargetTest, AJobThatDoesNotFinishLeavesTheNameAsItWas) {
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        std::function<void(const ScratchFolder&)> before;
        bool jobWrites;
        bool printed;
        std::string expected;  // what report.pdf holds after; "-" for no file
        Names names;
    } cases[] = {
        {"nothing there, printed", [](const ScratchFolder&) {}, true, true, "new", {"report.pdf"}},
        {"nothing there, failed half-way", [](const ScratchFolder&) {}, true, false, "-", {}},
        {"nothing there, cancelled", [](const ScratchFolder&) {}, false, false, "-", {}},
        {"a file there, printed over", [](const ScratchFolder& s) { s.write("report.pdf", "old"); }, true, true, "new",
         {"report.pdf"}},
        {"a file there, failed half-way", [](const ScratchFolder& s) { s.write("report.pdf", "old"); }, true, false,
         "old", {"report.pdf"}},
        {"a file there, cancelled", [](const ScratchFolder& s) { s.write("report.pdf", "old"); }, false, false, "old",
         {"report.pdf"}},
        {"a file there and its hidden name taken",
         [](const ScratchFolder& s) {
             s.write("report.pdf", "old");
             s.write(".report.pdf.qzm-previous", "someone's");
         },
         true, false, "old", {".report.pdf.qzm-previous", "report.pdf"}},
        // A file with other names is moved aside like any: the job writes a
        // new file, the other name keeps the old one either way.
        {"a file with a second name, failed",
         [](const ScratchFolder& s) {
             s.write("report.pdf", "old");
             fs::create_hard_link(s / "report.pdf", s / "second.pdf");
         },
         true, false, "old", {"report.pdf", "second.pdf"}},
        {"a file with a second name, printed over",
         [](const ScratchFolder& s) {
             s.write("report.pdf", "old");
             fs::create_hard_link(s / "report.pdf", s / "second.pdf");
         },
         true, true, "new", {"report.pdf", "second.pdf"}},
        // Through a link, the file it leads to is kept, in its own folder;
        // the link stays.
        {"a link there, failed",
         [](const ScratchFolder& s) {
             s.write("elsewhere/target.pdf", "old");
             fs::create_symlink("elsewhere/target.pdf", s / "report.pdf");
         },
         true, false, "old", {"elsewhere", "report.pdf"}},
        {"a link there, printed over",
         [](const ScratchFolder& s) {
             s.write("elsewhere/target.pdf", "old");
             fs::create_symlink("elsewhere/target.pdf", s / "report.pdf");
         },
         true, true, "new", {"elsewhere", "report.pdf"}},
        {"a link that leads nowhere yet, failed",
         [](const ScratchFolder& s) {
             fs::create_directories(s / "elsewhere");
             fs::create_symlink("elsewhere/target.pdf", s / "report.pdf");
         },
         true, false, "-", {"elsewhere", "report.pdf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        c.before(scratch);
        const std::string path = scratch / "report.pdf";
        {
            PrintTarget target;
            target.open(path);
            // As the toolkit writes: through a link, in place on a file with other names.
            if (c.jobWrites) scratch.write("report.pdf", "new");
            target.close(c.printed);
            EXPECT_EQ(target.asideName(), "");
            EXPECT_EQ(target.wasPutBack(), !c.printed && c.expected == "old");
        }
        EXPECT_EQ(fs::exists(path) ? ScratchFolder::read(path) : "-", c.expected);
        EXPECT_EQ(namesIn(scratch.path()), c.names);
        if (fs::exists(scratch / "second.pdf")) { EXPECT_EQ(ScratchFolder::read(scratch / "second.pdf"), "old"); }
        if (fs::is_symlink(path)) {
            EXPECT_EQ(fs::read_symlink(path), "elsewhere/target.pdf");
            EXPECT_EQ(namesIn(scratch / "elsewhere"),
                      c.expected == "-" ? Names{} : Names{"target.pdf"});
        }
    }
}

// A file there that cannot be moved aside (every hidden name taken, here
// through a link): the job must not run, and nothing is touched.
TEST(PrintTargetTest, AFileThatCannotBeSetAsideStopsTheJob) {
    ScratchFolder scratch;
    scratch.write("elsewhere/target.pdf", "old");
    fs::create_symlink("elsewhere/target.pdf", scratch / "report.pdf");
    scratch.write("elsewhere/.target.pdf.qzm-previous", "taken");
    for (int n = 2; n <= 99; ++n) scratch.write("elsewhere/.target.pdf.qzm-previous-" + std::to_string(n), "taken");
    const std::vector<std::string> before = namesIn(scratch / "elsewhere");
    {
        PrintTarget target;
        EXPECT_FALSE(target.open(scratch / "report.pdf"));
        EXPECT_EQ(target.asideName(), "");
    }
    EXPECT_EQ(ScratchFolder::read(scratch / "elsewhere/target.pdf"), "old");
    EXPECT_TRUE(fs::is_symlink(scratch / "report.pdf"));
    EXPECT_EQ(namesIn(scratch / "elsewhere"), before);
}

// A target dropped while the job runs ends as not printed.
TEST(PrintTargetTest, ATargetLeftOpenPutsTheFileBack) {
    ScratchFolder scratch;
    scratch.write("report.pdf", "old");
    {
        PrintTarget target;
        target.open(scratch / "report.pdf");
        EXPECT_EQ(target.asideName(), scratch / ".report.pdf.qzm-previous");
        scratch.write("report.pdf", "par");
    }
    EXPECT_EQ(ScratchFolder::read(scratch / "report.pdf"), "old");
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"report.pdf"});
}
