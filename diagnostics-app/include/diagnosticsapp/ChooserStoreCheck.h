#pragma once
// Whether the toolkit's file chooser may open. It makes and writes the user's
// configuration, data and cache folders as it opens and closes
// (Platform::chooserStoreFolders), and nothing is written on a card an
// operation works on: the device of every operation that has not ended
// (queued: a backup is to read the card as it is, a wipe or restore is to
// write it; or running) and the device a wizard is for (its operations are
// not queued yet). Each counts with its volumes, as isPathOnDevice tells: an
// operation on one volume leaves the card's other volumes as they are, as for
// where a backup image may lie.
#include <string>
#include <vector>

class OperationManager;
class QZMDevice;
class QZMDeviceFinder;

// The devices of the operations of `operations` not ended yet (pending up to
// finalizing), found through `finder` (disks first, then volumes; one that is
// gone is left out), then `wizardDevice` when given; each once.
std::vector<const QZMDevice*> cardsWorkedOn(const OperationManager& operations, QZMDeviceFinder& finder,
                                            const QZMDevice* wizardDevice);

// The devices of every operation of `operations`, ended ones too: the
// program's own files (settings, debug log, report and its pictures) stay off
// a card once the run has worked on it, so that it keeps what the run left
// (the backup made of it, the state the report tells). Found and each given
// once as for cardsWorkedOn.
std::vector<const QZMDevice*> cardsOfRun(const OperationManager& operations, QZMDeviceFinder& finder);

// The first of `folders` that lies on one of `cards`; empty when none does.
std::string folderOnCards(const std::vector<std::string>& folders, const std::vector<const QZMDevice*>& cards);

// The first of the chooser's folders that lies on a card worked on: the
// program's operations (through its controller) and `wizardDevice`; empty when
// none does or no controller exists. UI thread only.
std::string chooserStoreOnCards(const QZMDevice* wizardDevice);
