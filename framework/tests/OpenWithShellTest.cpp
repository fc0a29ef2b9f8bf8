#include "framework/OpenWithShell.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Shell.h"

namespace {

class RecordingShell : public Platform::Shell {
public:
    bool open(const std::string& target, const std::string& folder) override {
        requests.push_back({target, folder});
        return result;
    }
    std::vector<std::pair<std::string, std::string>> requests;
    bool result = true;
};

class OpenWithShellTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::setShell(&m_shell); }
    void TearDown() override { Platform::setShell(nullptr); }
    RecordingShell m_shell;
};

TEST_F(OpenWithShellTest, ForwardsTargetAndFolderAndTheResult) {
    EXPECT_TRUE(Utils::openWithShell(std::string("/media/Recovered/2009-01-05 14.03"), std::string()));
    EXPECT_TRUE(Utils::openWithShell(u"/tmp/K\u00E4se.jpg", u"/tmp"));
    m_shell.result = false;
    EXPECT_FALSE(Utils::openWithShell(std::string("https://example.invalid/"), std::string("/")));
    using Request = std::pair<std::string, std::string>;
    EXPECT_EQ(m_shell.requests, (std::vector<Request>{{"/media/Recovered/2009-01-05 14.03", ""},
                                                      {"/tmp/K\xC3\xA4se.jpg", "/tmp"},
                                                      {"https://example.invalid/", "/"}}));
}

// Native paths are byte strings: a name that is not valid UTF-8 must reach the
// shell whole, not cut at the odd byte.
TEST_F(OpenWithShellTest, ByteTextIsPassedUnconverted) {
    const std::string latin1Name = "/tmp/K\xE4se.jpg";
    Utils::openWithShell(latin1Name, std::string());
    ASSERT_EQ(m_shell.requests.size(), 1u);
    EXPECT_EQ(m_shell.requests[0].first, latin1Name);
}

}  // namespace
