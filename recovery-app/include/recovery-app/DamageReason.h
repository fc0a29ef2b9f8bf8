#pragma once
// Why a find was not saved whole, as the engine knows it: the word that
// completes the text key "MetaInfo.DamagedReason.<word>" of the information
// panel. Plain logic.
#include <string>

namespace KX {
class RecoverableFile;
}

namespace KXApp {

// "mediumEnded", "mediumStopped", "unreadable", "structureBroken",
// "mixedData", "unproven", "checkTooCostly", "readAfterCheck" (the find's
// cut), else "cancelled" for a find of a cancelled scan, else for a
// file-system find "chainEnded", "chainLoop", "chainFreeLink",
// "chainBadLink", "chainFatUnread", "chainNotFollowed", "chainNotCompared"
// (the FAT copies were not compared for it), "chainFreeFirst",
// "chainOverwritten" (a live file or folder holds its clusters),
// "chainOverwrittenByDeleted" (a deleted file written later claims them),
// "chainAnotherStartsThere" (another entry's first cluster, not written
// later, lies in its run),
// "chainCopiesDisagree" (FAT copies give its chain apart, none shown right) or
// "chainOverlapsSameStamp" (a deleted file of its stamp claims its clusters as
// strongly; told before the cut where its bytes hold other data);
// empty when the engine gave no reason (its unreadable blocks then say it
// all).
std::string damageReasonOf(const KX::RecoverableFile& file);

}  // namespace KXApp
