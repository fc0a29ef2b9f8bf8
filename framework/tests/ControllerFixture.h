#pragma once
// A program's files for controller tests: an OEM definition ("Test.OEM") and a
// translation folder in a base folder handed to the controller as its debug
// base path, with HOME and the XDG folders in a fresh environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "TranslationFiles.h"
#include "framework/Controller.h"
#include "framework/File.h"
#include "framework/Group.h"
#include "framework/LogDispatcherQueue.h"
#include "framework/OEMBlockStore.h"
#include "framework/Utf.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ProgramEnvironment.h"

// Changes the current folder for the test's lifetime.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

class ControllerFixture : public ::testing::Test {
public:
    ControllerFixture() {
        setOEM("Settings/AppDataPath", Variant("Maker/Test"));
        setOEM("Settings/RegistryPath", Variant("HKCU\\Software\\Maker\\Test"));
        strings = {{"Hello", "Hello"}, {"Version", "$(ShortAppVersion) $(LongAppVersion)"}};
    }

    std::string base() const { return environment.folder() / "base"; }

    // Sets (replacing) or removes a value of the OEM definition written next.
    void setOEM(const std::string& path, const Variant& value) {
        removeOEM(path);
        Group* group = &definition.getRoot();
        size_t start = 0;
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
            const std::string name = path.substr(start, slash - start);
            const int32_t index = group->findGroupIndex(name);
            group = index >= 0 ? &group->getGroupAt(index) : group->addGroup(name);
            start = slash + 1;
        }
        group->addValue(path.substr(start), value);
    }
    void removeOEM(const std::string& path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            definition.getRoot().removeValue(path);
        } else if (definition.getRoot().hasGroup(path.substr(0, slash))) {
            definition.getRoot().getGroup(path.substr(0, slash)).removeValue(path.substr(slash + 1));
        }
    }

    void writeOEM(const std::string& folder) const {
        std::filesystem::create_directories(folder);
        Files::File file(folder + "/Test.OEM");
        ASSERT_TRUE(file.create(false));
        ASSERT_TRUE(definition.write(file));
    }
    void writeTranslations(const std::string& folder, const std::string& language = "en") const {
        environment.folder().write(folder.substr(environment.folder().path().size() + 1) + "/" + language + ".lng",
                                   TranslationFiles::makeLng(language, "", strings));
    }
    // The OEM file and "lng" in the base folder.
    void writeFiles() const {
        writeOEM(base());
        writeTranslations(base() + "/lng");
    }

    std::unique_ptr<Application::Controller> makeController() {
        writeFiles();
        return std::make_unique<Application::Controller>("Test.OEM", base() + "/");
    }

    // For a death test's child, which ends in exit() without destroying the
    // fixture: its folders go when the process ends.
    void removeFoldersAtExit() const {
        static std::vector<std::string> folders;
        if (folders.empty()) std::atexit([] {
            std::error_code ec;
            for (const std::string& folder : folders) std::filesystem::remove_all(folder, ec);
        });
        folders.push_back(environment.folder().path());
        folders.push_back(environment.registry().path());
    }

    // The log of the run so far.
    static std::vector<std::string> history(const Application::Controller& controller) {
        LogRecorder recorder;
        controller.getLogQueue().replay(&recorder);
        return recorder.texts();
    }
    static bool logged(const Application::Controller& controller, const std::string& part) {
        for (const std::string& line : history(controller))
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    ProgramEnvironment environment;
    OEMBlockStore definition;
    TranslationFiles::Strings strings;
};
