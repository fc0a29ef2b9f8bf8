#pragma once
// The HTML report of the operation manager's operations: the document template
// "WindowReport.HTMLDocument" with the entries ("WindowReport.HTMLReportEntry")
// of the rows that are on put where its first "%REPORT%" stood. Every variable
// value is HTML-escaped before it reaches a template; the templates stay as the
// translation gives them. Images are written as files named by the upper-case
// MD5 of their bytes, once per folder that lacks them. No window: the report
// dialog and the tests share it. UI thread only.
#include <map>
#include <string>
#include <vector>

#include "framework/TranslationVariables.h"

class Operation;
class QZMController;
class QZMDevice;

class ReportBuilder {
public:
    // The folder, given as `folder`, that keeps the images in memory (the
    // toolkit's "memory:" files) instead of writing them: for the view and
    // the printout while the data folder lies on a card of this run.
    static const char* const kMemoryFolder;

    explicit ReportBuilder(QZMController& controller);

    // Row i stands for the manager's operation i; rows past the end of `on` are on.
    // Image files go into `folder`; a failed image write is added to `errors`.
    std::string buildHTML(const std::vector<bool>& on, const std::string& folder,
                          std::vector<std::string>& errors);

    // Writes the report to `path` and its images beside it. An existing file at
    // `path` (a link included, which is replaced itself, never written
    // through) is replaced only with `replace`. False, with a readable reason
    // in `error`, when the report or any image was not written.
    bool save(const std::string& path, const std::vector<bool>& on, bool replace, std::string& error);

    // The image's file name (empty when the definition has no value at `key`),
    // written into `folder` when missing there; a link or folder at its name
    // is left alone and told in `errors`.
    std::string exportImageFile(const std::string& key, const std::string& folder,
                                std::vector<std::string>& errors);

    // A report entry's variables: operation, device, status, each value escaped.
    void exportVariables(Operation& operation, Translation::Variables& variables);
    // The same variables as they are, for texts that are not HTML.
    void exportPlainVariables(Operation& operation, Translation::Variables& variables);
    // The listed device of the operation when it is still the card it was
    // queued for; null otherwise.
    QZMDevice* findRecordedDevice(Operation& operation);

    static std::string escapeHTML(const std::string& text);
    // "UI/Graphics/OperationIcons/" + kind name, else category + "Read"/"Write".
    std::string getOperationImageKey(int32_t kind) const;

private:
    QZMController& m_controller;
    std::map<std::string, std::string> m_imageFileNames;
};
