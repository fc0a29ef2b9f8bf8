#include "recovery-app/DamageReason.h"

#include "engine/RecoverableFile.h"

namespace KXApp {

std::string damageReasonOf(const KX::RecoverableFile& file) {
    using Cut = KX::RecoverableFileImpl::Cut;
    using Break = KX::RecoverableFileImpl::ChainBreak;
    // Other data in it where another deleted file of its stamp claims its
    // clusters: the tie is the reason (where no end is proven, nothing shows
    // it damaged: it stays unproven).
    if (file.isFileSystemFind() && file.getChainBreak() == Break::overlapsSameStamp &&
        file.getCut() == Cut::mixedData)
        return "chainOverlapsSameStamp";
    // Cut off by a second stop before all of it was written.
    if (file.isPartial() && file.isScanCanceled()) return "cancelled";
    switch (file.getCut()) {
    case Cut::mediumEnded: return "mediumEnded";
    case Cut::mediumStopped: return "mediumStopped";
    case Cut::unreadable: return "unreadable";
    case Cut::structureBroken: return "structureBroken";
    case Cut::mixedData: return "mixedData";
    case Cut::unproven: return "unproven";
    case Cut::checkTooCostly: return "checkTooCostly";
    case Cut::readAfterCheck: return "readAfterCheck";
    case Cut::none: break;
    }
    if (file.isScanCanceled()) return "cancelled";
    if (!file.isFileSystemFind()) return {};
    switch (file.getChainBreak()) {
    case Break::ended: return "chainEnded";
    case Break::loop: return "chainLoop";
    case Break::freeLink: return "chainFreeLink";
    case Break::badLink: return "chainBadLink";
    case Break::fatUnread: return "chainFatUnread";
    case Break::notFollowed: return "chainNotFollowed";
    case Break::notCompared: return "chainNotCompared";
    case Break::freeFirst: return "chainFreeFirst";
    case Break::overwritten: return "chainOverwritten";
    case Break::overwrittenByDeleted: return "chainOverwrittenByDeleted";
    case Break::anotherStartsThere: return "chainAnotherStartsThere";
    case Break::copiesDisagree: return "chainCopiesDisagree";
    case Break::overlapsSameStamp: return "chainOverlapsSameStamp";
    case Break::none: break;
    }
    return {};
}

}  // namespace KXApp
