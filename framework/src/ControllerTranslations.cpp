// The controller's translation set-up: the folder search, the OEM switches of
// the manager, the language choice, the global variables and the translator
// files ("lng.def", "lng.smp").
#include "framework/Controller.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/Group.h"
#include "framework/LanguagePreference.h"
#include "framework/ResultCode.h"
#include "framework/TranslationManager.h"
#include "framework/Utf.h"
#include "platform/SystemInfo.h"

namespace Application {

namespace {

const char* const kDefinitionsFile = "lng.def";
const char* const kSamplesFile = "lng.smp";

// An OEM boolean switch: absent leaves `current`, another type counts as false.
bool oemSwitch(const Group& oem, const std::string& path, bool current) {
    if (!oem.hasValue(path)) return current;
    return oem.getValue(path).getVariant().getBool();
}

// Joins onto the folder the manager was loaded from, so the translator files lie beside the
// translations in use.
std::string folderFile(const Translation::TranslationManager& manager, const char* name) {
    return manager.getFolder() + "/" + name;
}

}  // namespace

// The result is relative: createTranslationManager() appends it to each base folder it searches.
std::string Controller::getTranslationSubFolder() const {
    const Group& oem = getOEMRoot();
    if (oem.hasValue("Settings/TranslationPath")) return oem.getValue("Settings/TranslationPath").getVariant().getString();
    return "lng";
}

// Returns a manager that is loaded, has its OEM switches set and a language chosen, or null with
// the reason in `problem`. Callers must test the pointer, not the text: if the first folder fails
// to load and the second succeeds, `problem` still holds the first failure.
std::unique_ptr<Translation::TranslationManager> Controller::createTranslationManager(std::string& problem) {
    const std::string sub = getTranslationSubFolder();
    std::vector<std::string> candidates = {m_applicationResourcePath + "/" + sub, m_startupPath + "/" + sub};
    if (!m_debugBasePath.empty()) candidates.push_back(m_debugBasePath + "/" + sub);

    std::unique_ptr<Translation::TranslationManager> manager;
    // The order is the priority: resource folder, start-up folder, then the debug folder if one is
    // set. The first that loads wins.
    for (std::string& candidate : candidates) {
        Files::normalizePath(candidate);
        if (!Files::isDirectory(candidate)) continue;
        // A new manager for each candidate, so nothing from a failed load carries over into the
        // next attempt.
        auto loading = std::make_unique<Translation::TranslationManager>(this);
        if (loading->load(candidate)) {
            manager = std::move(loading);
            break;
        }
        // Keeps the first load failure, which belongs to the folder of highest priority. Folders
        // that do not exist are passed over without a message.
        if (problem.empty()) problem = loading->getLoadProblem();
    }
    if (!manager) {
        // No candidate was a directory that gave a reason, so the preferred folder is named. The
        // loop has already normalized it.
        if (problem.empty()) problem = candidates.front() + ": not found";
        return nullptr;
    }

    const Group& oem = getOEMRoot();
    manager->setDefinitionsEnabled(oemSwitch(oem, "Settings/Translation/EnableDefinitions", false));
    if (manager->isDefinitionsEnabled()) {
        Files::File file(folderFile(*manager, kDefinitionsFile));
        // A missing file is no error: the manager then starts without earlier definitions. The
        // File destructor closes the descriptor at the end of the block.
        if (Files::isFile(file.getPath()) && file.open(false)) manager->readDefinitions(file);
    }
    manager->setSamplingEnabled(oemSwitch(oem, "Settings/Translation/EnableSampling", false));
    if (manager->isSamplingEnabled()) {
        Files::File file(folderFile(*manager, kSamplesFile));
        if (Files::isFile(file.getPath()) && file.open(false)) manager->readSamples(file);
    }
    if (oem.hasValue("Settings/Translation/SamplesPerString")) {
        // A negative count is taken as 0; without the OEM value the manager keeps its own default.
        const int32_t count = oem.getValue("Settings/Translation/SamplesPerString").getVariant().getInt();
        manager->setSamplesPerString(count < 0 ? 0 : count);
    }

    std::string preference = Translation::kDefaultLanguagePreference;
    if (oem.hasValue("Settings/Translation/LanguagePreference"))
        preference = oem.getValue("Settings/Translation/LanguagePreference").getVariant().getString();
    if (!Translation::selectPreferredLanguage(*manager, preference)) {
        // Replaces a message left by an earlier candidate, because this failure is the one that
        // stops the set-up.
        problem = manager->getFolder() + ": no translation for the language preference " + preference;
        return nullptr;
    }

    // The global variables belong to the manager, so they must be set again for each new one.
    // loadTranslations() adds the remaining ones.
    Translation::Variables& globals = manager->getGlobalVariables();
    Translation::setVariable("ShortAppVersion", globals, m_shortVersion);
    Translation::setVariable("LongAppVersion", globals, m_longVersion);
    return manager;
}

void Controller::loadTranslations() {
    // The new manager reads the translator files, so what the old one recorded
    // must be in them first; closing it below writes them again.
    if (m_translations) writeTranslatorFiles();
    std::string problem;
    std::unique_ptr<Translation::TranslationManager> manager = createTranslationManager(problem);
    // The old manager is still in place here. The code below uses the new one without another
    // check, so it relies on fatalError() not returning.
    if (!manager) fatalError("Could not load the program's texts: " + problem, std::string(), Translation::Variables());
    closeTranslations();
    m_translations = std::move(manager);
    Translation::Variables& globals = m_translations->getGlobalVariables();
    Translation::setVariable("ComputerName", globals, Platform::systemInfo().computerName());
    Translation::setVariable("ApplicationBuildMode", globals, getBuildModeName());
    // Comes last, so that whoever is notified already finds the new manager with its variables
    // set.
    notifyTranslationChanged();
}

void Controller::closeTranslations() {
    if (!m_translations) return;
    // Must come before the reset, as the data to write lives in the manager.
    writeTranslatorFiles();
    m_translations.reset();
}

// Needs a manager: both callers check m_translations first. A file that cannot be created is
// skipped without a report.
void Controller::writeTranslatorFiles() {
    if (m_translations->isDefinitionsEnabled()) {
        Files::File file(folderFile(*m_translations, kDefinitionsFile));
        if (file.create(false)) m_translations->writeDefinitions(file);
    }
    if (m_translations->isSamplingEnabled()) {
        Files::File file(folderFile(*m_translations, kSamplesFile));
        if (file.create(false)) m_translations->writeSamples(file);
    }
}

// Before the translations are loaded, or after they are closed, the result is an empty string, as
// in getString().
std::u16string Controller::translate(const std::string& id, const Translation::Variables& variables) {
    if (!m_translations) return std::u16string();
    return Utils::fromUTF8(m_translations->getString(id, variables));
}

std::string Controller::getString(const std::string& id) {
    if (!m_translations) return std::string();
    return m_translations->getString(id, m_translations->getEmptyVariables());
}

bool Controller::hasTranslation(const std::string& id) const {
    return m_translations && m_translations->hasString(id);
}

// The texts are discarded; the calls are made for the lookup itself, which shows the manager every
// result code ID. Relies on the codes running from 0 to count - 1 without gaps.
void Controller::registerResultCodeStrings() {
    for (int32_t code = 0; code < ResultCodes::count; ++code)
        getString(std::string("ResultCode.") + ResultCodes::getName(code));
}

// Tries the text of the code itself, then the one for an unhandled OS error, then a fixed English
// sentence. hasTranslation() is false without a manager, so this also gives a text before the
// translations are loaded.
std::string Controller::getResultText(ResultCode code) {
    const std::string id = std::string("ResultCode.") + ResultCodes::getName(code);
    if (hasTranslation(id)) return getString(id);
    if (hasTranslation("ResultCode.resUnhandledOSError")) return getString("ResultCode.resUnhandledOSError");
    return "The system reported an unexpected error.";
}

}  // namespace Application
