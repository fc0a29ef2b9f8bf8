#pragma once
// The three wizards of the main window. The benchmark and diagnostics wizards
// list the six passes of their category and start with the three read passes
// ticked; the repair wizard lists backup, wipe, format and restore and starts
// with the backup ticked.
#include <string>

#include "diagnosticsapp/WizardController.h"

class WizardControllerBenchmark : public WizardController {
public:
    WizardControllerBenchmark(QZMDevice& device, OperationDefaults defaults);
    std::string getName() const override { return "WizardBenchmark"; }
    std::string getCategoryName() const override { return "Benchmark"; }

protected:
    std::unique_ptr<Operation> createOperation(int32_t item) const override;
};

class WizardControllerDiagnostics : public WizardController {
public:
    WizardControllerDiagnostics(QZMDevice& device, OperationDefaults defaults);
    std::string getName() const override { return "WizardDiagnostics"; }
    std::string getCategoryName() const override { return "Diagnostic"; }

protected:
    std::unique_ptr<Operation> createOperation(int32_t item) const override;
};

class OperationBackupRestore;

// The backup image must not live on the device being repaired (or on one of
// its volumes): the wipe, format or restore would destroy it. The restore
// reads an existing image, or the one the backup of this run writes.
class WizardControllerRepair : public WizardController {
public:
    enum Item { itemBackup = 0, itemWipe = 1, itemFormat = 2, itemRestore = 3 };
    // Untold: where the path's bytes go cannot be told (it may be the card);
    // taken only once the user agreed (`untoldAgreed` below).
    enum class ImageCheck { Accepted, Empty, OnDevice, Missing, Exists, Untold };

    explicit WizardControllerRepair(QZMDevice& device);
    std::string getName() const override { return "WizardRepair"; }
    std::string getCategoryName() const override { return "Repair"; }

    // The format is offered on volumes only ("FormatWholeDisk").
    std::string getDisabledReason(int32_t item) const override;
    // The backup and restore pages need an accepted image.
    bool canAdvance() const override;

    // Exists: the backup may write there once the user agreed to replace it.
    ImageCheck checkBackupImage(const std::string& path, bool untoldAgreed = false) const;
    ImageCheck checkRestoreImage(const std::string& path, bool untoldAgreed = false) const;
    // Stores the backup's image; `overwriteAgreed` tells the backup it may
    // replace an existing file, `untoldAgreed` that it may use a place that
    // cannot be told. Anything but Accepted leaves the name empty.
    ImageCheck setBackupImage(const std::string& path, bool overwriteAgreed, bool untoldAgreed = false);
    ImageCheck setRestoreImage(const std::string& path, bool untoldAgreed = false);
    // Before the restore page shows: an empty restore image takes the backup's.
    void prepareRestorePage();

    OperationBackupRestore* getBackup() const;
    OperationBackupRestore* getRestore() const;

protected:
    std::unique_ptr<Operation> createOperation(int32_t item) const override;
    bool canFinish() const override;
};
