#pragma once
// What the backup and restore pages of the repair wizard do with an image file,
// without windows: where the file selector opens and whether a chosen path is
// taken into the page's operation.
//
// A backup image on the card or on any of its volumes is refused (the wipe,
// format or restore of the same run would destroy it while the run reports
// success); one whose place cannot be told is taken only once the user
// agreed; an existing backup image is taken only when the user agreed to
// replace it, and the backup is then told so. The restore takes an existing
// file of exactly the card's size (any other fails the restore only after the
// run's wipe or format has destroyed the card), or the image the backup of
// this run writes. A cancelled or refused choice leaves the operation as it
// was. UI thread only.
#include <ctime>
#include <string>

class OperationBackupRestore;
class QZMDevice;
class WizardControllerRepair;

class ImageFileChoice {
public:
    enum class Outcome {
        Cancelled,  // no path
        Accepted,   // the operation holds the path now
        OnDevice,   // on the card or one of its volumes
        Missing,    // restore: no such file
        WrongSize,  // restore: not the card's size
        NotAgreed,  // backup: the file exists and the user did not agree to replace it
        Untold,     // where its bytes go cannot be told, and the user did not agree to it
    };
    struct Start {
        std::string folder;
        std::string name;
    };

    // `operation` is the wizard's backup or restore operation.
    ImageFileChoice(WizardControllerRepair& wizard, OperationBackupRestore& operation);

    bool isBackup() const;
    OperationBackupRestore& getOperation() const { return m_operation; }

    // Where the selector opens: the folder and name of the operation's file,
    // or, without one, `lastFolder` (the folder chosen last; the home folder
    // before any or once it is gone) and, for a backup, a name proposed from
    // the card and date.
    Start startingPoint(const std::string& lastFolder) const;
    // "<card model or node name>-YYYY-MM-DD.IMG", the card's name reduced to
    // letters, digits, "-", "_" and ".".
    static std::string proposedBackupName(const QZMDevice& device, std::time_t now);
    // The file a backup writes for the chosen `path`: ".IMG" added when the
    // name has no extension (one in any letter case is kept as chosen); a
    // restore reads `path` as it is. Empty stays empty.
    std::string imagePath(const std::string& path) const;
    // Whether the walk cannot tell where the bytes of `path` go (it may be
    // the card): the user is asked first whether to take it all the same.
    bool isPlaceUntold(const std::string& path) const;
    // Whether taking `path` needs the user's agreement first: a backup image
    // that exists (and does not lie on the card; `untoldAgreed` as below).
    bool asksBeforeTaking(const std::string& path, bool untoldAgreed = false) const;
    // The user chose `path` (empty: cancelled). `overwriteAgreed`: the user
    // agreed to replace the file should it exist; `untoldAgreed`: to use it
    // although its place cannot be told (one shown on the card stays refused).
    Outcome choose(const std::string& path, bool overwriteAgreed, bool untoldAgreed = false);
    // The folder to remember after an accepted choice.
    static std::string folderOf(const std::string& path);

private:
    WizardControllerRepair& m_wizard;
    OperationBackupRestore& m_operation;
};
