// Items made from the scan thread's events: their fields, the order they
// arrive in, and the output names (numbering per extension, deleted-entry
// names, camera prefixes, collisions); renaming afterwards.
#include "ScanResultTestSupport.h"

using namespace ScanResultTest;

namespace {

std::string repeat(const std::string& part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
}

// One find: a content find of `type`, or a file-system find named `name`.
struct Find {
    // With an empty name this field decides the kind of find: ftUnknown means a file-system entry
    // without a name, another type a content find.
    uint32_t type;
    std::string name;
};
Find content(uint32_t type) { return {type, ""}; }
Find entry(const std::string& name) { return {ftUnknown, name}; }

struct NamingCase {
    const char* what;
    std::vector<Find> finds;
    // One expected name for each find, in the order the finds were made.
    std::vector<std::string> names;
};

// Limits worth tracing: a name may take 255 bytes. With .JPG, 83 characters of three bytes make
// 253 and 84 would make 256; with " (1)" as well, 247 bytes remain, enough for 82 characters or
// 247 letters a. The repair of a deleted entry looks at the capitals of the extension:
// ?VI_0002.AVI gets its A back, while ?VI_0002.avi gets an underscore.
const NamingCase kNamingCases[] = {
    {"content finds are numbered per extension, types sharing one",
     {content(ftJFIFJPEG), content(ftExifJPEG), content(ftGenericJPEG), content(ftMOV)},
     {"File001.jpg", "File002.jpg", "File003.jpg", "File001.mov"}},
    {"deleted entries get their first letter back from the camera prefix",
     {entry("?MG_1234.JPG"), entry("?SC_0001.JPG"), entry("?VI_0002.AVI"), entry("?VI_0002.avi"),
      entry("?ICT0001.JPG")},
     {"IMG_1234.JPG", "DSC_0001.JPG", "AVI_0002.AVI", "_VI_0002.avi", "_ICT0001.JPG"}},
    {"a live entry keeps an underscore prefix", {entry("_MG_1234.JPG")}, {"_MG_1234.JPG"}},
    {"colliding names are counted case-insensitively",
     {entry("PIC.JPG"), entry("PIC.JPG"), entry("pic.jpg")},
     {"PIC.JPG", "PIC (1).JPG", "pic (2).jpg"}},
    {"a repaired name collides like any other", {entry("IMG_1.JPG"), entry("?MG_1.JPG")},
     {"IMG_1.JPG", "IMG_1 (1).JPG"}},
    {"a name without extension keeps the dot", {entry("README")}, {"README."}},
    {"unusable names are numbered with an empty extension",
     {entry("A:B.JPG"), entry("?:B.JPG"), entry(".hidden"), entry("")},
     {"File001.", "File002.", "File003.", "File004."}},
    {"long names are cut at a character to what a folder takes, numbers and extension included",
     {entry(repeat("\u5199", 100) + ".JPG"), entry(repeat("\u5199", 100) + ".JPG"), entry(repeat("a", 251) + ".JPG"),
      entry(repeat("a", 251) + ".JPG"), entry(repeat("b", 255))},
     {repeat("\u5199", 83) + ".JPG", repeat("\u5199", 82) + " (1).JPG", repeat("a", 251) + ".JPG",
      repeat("a", 247) + " (1).JPG", repeat("b", 254) + "."}},
    {"content numbering steps over a name an entry took",
     {content(ftJFIFJPEG), entry("file002.JPG"), content(ftJFIFJPEG), content(ftJFIFJPEG)},
     {"File001.jpg", "file002.JPG", "File003.jpg", "File004.jpg"}},
};

// Each case runs on a fixture of its own, so its model is empty and the numbering starts at 001.
class Naming : public ModelFixture, public ::testing::WithParamInterface<NamingCase> {};

}  // namespace

TEST_P(Naming, OutputNamesInOrderFound) {
    const NamingCase& c = GetParam();
    for (const Find& find : c.finds) {
        // The type is tested as well as the name, because entry("") must still go through addEntry
        // to reach the rule for unusable names.
        ScanResultItem* item = find.name.empty() && find.type != ftUnknown ? addContent(find.type) : addEntry(find.name);
        ASSERT_NE(item, nullptr);
    }
    EXPECT_EQ(outputNames(), c.names) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ScanResult, Naming, ::testing::ValuesIn(kNamingCases));

TEST_F(ModelFixture, ItemsArriveInOrderWithTheirFields) {
    ScanResultItem* photo = addContent(ftJFIFJPEG, 4096);
    ScanResultItem* clip = addEntry("MVI_0001.MOV", false, 1u << 20);
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(clip, nullptr);

    EXPECT_EQ(handler.take(), (std::vector<Call>{{"added", photo->getKey()}, {"added", clip->getKey()}}));
    ASSERT_EQ(model.getItemCount(), 2u);
    EXPECT_EQ(model.getItem(0), photo);
    EXPECT_EQ(model.getItem(1), clip);
    // An index past the end gives null, and so does a key without an item.
    EXPECT_EQ(model.getItem(2), nullptr);
    EXPECT_EQ(model.findItem(folder / "KX-none"), nullptr);

    EXPECT_TRUE(photo->isFoundByContent());
    EXPECT_TRUE(photo->isDeleted());
    EXPECT_EQ(photo->getFileType(), ftJFIFJPEG);
    EXPECT_EQ(photo->getExtension(), "jpg");
    EXPECT_EQ(photo->getSize(), 4096u);
    EXPECT_EQ(photo->getWorkFilePath(), photo->getKey());
    EXPECT_EQ(photo->getFileName(), "");

    EXPECT_FALSE(clip->isFoundByContent());
    EXPECT_FALSE(clip->isDeleted());
    EXPECT_EQ(clip->getFileType(), ftMOV);  // by the entry's extension
    // The extension field belongs to content finds; an entry leaves it empty although its type was
    // derived from its name.
    EXPECT_EQ(clip->getExtension(), "");
    EXPECT_EQ(clip->getFileSystemName(), "FAT32");
    EXPECT_EQ(clip->getDirectoryPath(), "DCIM/100CANON/");
    EXPECT_EQ(clip->getFileName(), "MVI_0001.MOV");

    for (ScanResultItem* item : {photo, clip}) {
        EXPECT_TRUE(item->isSelected());
        // -1 is the value before a save has run.
        EXPECT_EQ(item->getSaveResult(), ResultCode(-1));
        EXPECT_EQ(item->getViewEntry(), nullptr);
        EXPECT_EQ(item->getRecoveryState(), RecoveryState::Recovering);
        EXPECT_EQ(item->getThumbnailState(), ImageState::Idle);
        EXPECT_EQ(item->getPreviewState(), ImageState::Idle);
        // The information read from the content is still Unknown, whatever type the find was
        // offered with; it comes with the completion.
        EXPECT_EQ(item->getFileInfo().getFileType(), ftUnknown);
        // The path is known from the start, but the item owns no file until its recovery
        // completes.
        EXPECT_FALSE(item->hasWorkFile());
    }
    EXPECT_EQ(model.countSelected(), 2u);
    EXPECT_TRUE(clip->setSelected(false));
    EXPECT_EQ(model.countSelected(), 1u);
}

TEST_F(ModelFixture, EventsForUnknownWorkFilesAndOtherKindsAreIgnored) {
    ScanResultItem* item = addContent(ftJFIFJPEG);
    handler.take();
    cancel(folder / "KX-unknown");
    complete(folder / "KX-unknown", ftJFIFJPEG);
    // An event of a kind the model does not handle must pass through without effect.
    KXApp::ScanThreadEvent other(7);
    model.dispatchEvent(other);
    // A second find with a work-file path already in use would orphan the first item.
    KXApp::ScanThreadEventFileRecoverableContent again("", 1, item->getKey(), ftMOV);
    model.dispatchEvent(again);

    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(model.getItemCount(), 1u);
    EXPECT_EQ(item->getRecoveryState(), RecoveryState::Recovering);
    // The repeated find was offered as ftMOV, so the old type shows that the first item was not
    // overwritten.
    EXPECT_EQ(item->getFileType(), ftJFIFJPEG);
    // The unknown completion's work file had no taker; the event deleted it.
    EXPECT_FALSE(Files::isFile(folder / "KX-unknown"));
}

TEST_F(ModelFixture, ClearRestartsTheNumbering) {
    addContent(ftJFIFJPEG);
    addContent(ftJFIFJPEG);
    model.clear();
    EXPECT_EQ(model.getItemCount(), 0u);
    // Clearing has to reset the counter as well as free the names; with the counter kept, this
    // find would become File003.jpg.
    addContent(ftJFIFJPEG);
    EXPECT_EQ(outputNames(), std::vector<std::string>{"File001.jpg"});
}

TEST_F(ModelFixture, NumberingSkipsANameTheUserGave) {
    for (int i = 0; i < 3; ++i) addContent(ftJFIFJPEG);
    // The fourth find would be File004.jpg, which this name takes whatever its capitals, so it
    // becomes File005.jpg and the fifth File006.jpg. File001.jpg is free again but is not handed
    // out, since the numbering goes on upwards.
    ASSERT_TRUE(model.getItem(0)->rename("file004.jpg"));
    addContent(ftJFIFJPEG);
    addContent(ftJFIFJPEG);
    EXPECT_EQ(outputNames(),
              (std::vector<std::string>{"file004.jpg", "File002.jpg", "File003.jpg", "File005.jpg", "File006.jpg"}));
    // The renamed item gave its old name back.
    EXPECT_FALSE(model.isOutputNameUsed("File001.jpg"));
}

TEST_F(ModelFixture, RenameKeepsNamesUnique) {
    ScanResultItem* first = addContent(ftJFIFJPEG);
    ScanResultItem* second = addContent(ftJFIFJPEG);
    handler.take();

    struct Case {
        const char* name;
        bool allowed;
    };
    // FILE001.JPG is allowed because it matches the item's own name and no other; file002.jpg
    // belongs to the second item.
    for (const Case& c : {Case{"FILE001.JPG", true}, Case{"file002.jpg", false}, Case{"holiday.jpg", true}})
        EXPECT_EQ(first->canRename(c.name), c.allowed) << c.name;
    // 255 bytes is the longest name accepted, the same limit the generated names are cut to.
    const std::string longest(255, 'a'), tooLong(256, 'a');
    // Names that could lead out of the destination folder are refused with either kind of slash.
    // The zero byte needs the explicit length 3, or the string would end after the a.
    for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string("..\\..\\escaped.gif"),
                                    std::string("a\\b"), std::string(""), std::string("."),
                                    std::string(".."), std::string("a\0b", 3), tooLong}) {
        EXPECT_FALSE(first->canRename(name)) << name;
        // rename has to refuse by itself what canRename refuses, as a caller may not have asked
        // first.
        EXPECT_FALSE(first->rename(name)) << name;
    }
    EXPECT_TRUE(first->canRename(longest));
    EXPECT_TRUE(first->canRename("..hidden")) << "only the names . and .. themselves are refused";

    EXPECT_TRUE(first->rename("File001.jpg"));  // unchanged: no notice
    EXPECT_TRUE(handler.calls.empty());
    // A refused rename leaves the old name in place and sends no notice.
    EXPECT_FALSE(first->rename("FILE002.jpg"));
    EXPECT_EQ(first->getOutputName(), "File001.jpg");
    EXPECT_TRUE(handler.calls.empty());

    // A change of capitals collides with the item's own entry among the used names, yet it must go
    // through and be announced.
    EXPECT_TRUE(first->rename("FILE001.JPG"));  // other capitals only
    EXPECT_EQ(first->getOutputName(), "FILE001.JPG");
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"renamed", first->getKey()}}));

    EXPECT_TRUE(first->rename("holiday.jpg"));
    EXPECT_TRUE(second->canRename("file001.jpg")) << "the old name is free again";
    EXPECT_FALSE(second->canRename("HOLIDAY.JPG"));
    EXPECT_TRUE(model.isOutputNameUsed("Holiday.Jpg"));
}

// A find kept though not whole takes the partial form of its name at
// completion, free among the others, and is counted apart.
TEST_F(ModelFixture, DamagedFindsTakeThePartialFormOfTheirName) {
    ScanResultItem* whole = addContent(ftJFIFJPEG);
    ScanResultItem* photo = addContent(ftJFIFJPEG);
    ScanResultItem* entry = addEntry("IMG_1.JPG");
    // Holds the partial form before any damaged find asks for it, which forces the clash further
    // down.
    ScanResultItem* taken = addEntry("IMG_2.partial.JPG");
    ScanResultItem* clash = addEntry("IMG_2.JPG");
    // The name already fills 255 bytes. The eight of ".partial" have to come out of the stem, so
    // 251 letters become 243: 243 + 8 + 4 = 255.
    ScanResultItem* longName = addEntry(repeat("a", 251) + ".JPG");
    for (ScanResultItem* item : {whole, photo, entry, taken, clash, longName}) ASSERT_NE(item, nullptr);
    // These two complete whole, so they keep their names, even the one that already reads as
    // partial.
    complete(whole->getKey(), ftJFIFJPEG);
    complete(taken->getKey(), ftJFIFJPEG);
    completeDamaged(photo->getKey(), ftJFIFJPEG, 128);
    // No unreadable blocks, yet the find is damaged: the block count alone does not decide it.
    completeDamaged(entry->getKey(), ftJFIFJPEG, 0);
    // IMG_2.partial.JPG is taken, so the number goes after ".partial" and before the extension.
    completeDamaged(clash->getKey(), ftJFIFJPEG, 8);
    completeDamaged(longName->getKey(), ftJFIFJPEG, 1);
    EXPECT_EQ(outputNames(), (std::vector<std::string>{"File001.jpg", "File002.partial.jpg", "IMG_1.partial.JPG",
                                                       "IMG_2.partial.JPG", "IMG_2.partial (1).JPG",
                                                       repeat("a", 243) + ".partial.JPG"}));
    EXPECT_FALSE(whole->isDamaged());
    EXPECT_TRUE(photo->isDamaged());
    EXPECT_EQ(photo->getUnreadableBlocks(), 128u);
    EXPECT_EQ(photo->getRecoveryState(), RecoveryState::Recovered);
    // The photo, the entry, the clash and the long name; the item merely named partial is not
    // counted.
    EXPECT_EQ(model.countDamaged(), 4u);
    // The whole form of a damaged find's name is free again.
    EXPECT_EQ(addEntry("IMG_1.JPG")->getOutputName(), "IMG_1.JPG");
}

// A find kept as partial only because its end could not be proven (an
// original WAV or MPEG stream, every byte read) is not called damaged: it is
// counted apart, as not checked, still under its partial name. Cut or broken
// finds, and any with unreadable blocks, stay damaged.
TEST_F(ModelFixture, FindsWhoseEndIsOnlyUnprovenAreCountedNotCheckedApartFromTheDamaged) {
    const struct {
        // A single unreadable block outweighs the reason: "unproven" counts as unchecked with 0
        // blocks and as damaged with 8.
        uint64_t blocks;
        // Of the reasons listed, "unproven" and "checkTooCostly" leave just the end in doubt; an
        // empty reason counts as damaged.
        const char* reason;
        bool unchecked;
    } cases[] = {
        {0, "unproven", true},         {0, "checkTooCostly", true},   {8, "unproven", false},
        {0, "structureBroken", false}, {0, "mediumEnded", false},     {0, "mixedData", false},
        {0, "readAfterCheck", false},  {0, "", false},                {3, "", false},
    };
    uint32_t damaged = 0;
    uint32_t unchecked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScanResultItem* item = addContent(ftWAV);
        ASSERT_NE(item, nullptr);
        completeDamaged(item->getKey(), ftWAV, c.blocks, c.reason);
        // Holds for the unchecked finds too: isDamaged covers both groups, and isEndUnchecked
        // picks out the smaller one.
        EXPECT_TRUE(item->isDamaged());
        EXPECT_EQ(item->isEndUnchecked(), c.unchecked);
        EXPECT_NE(item->getOutputName().find(".partial."), std::string::npos) << item->getOutputName();
        // The conditional names one of the two counters, and that one is raised. The table ends
        // with 7 damaged and 2 unchecked.
        ++(c.unchecked ? unchecked : damaged);
    }
    ScanResultItem* whole = addContent(ftWAV);
    complete(whole->getKey(), ftWAV);
    EXPECT_FALSE(whole->isEndUnchecked());
    // countDamaged leaves out the unchecked finds although isDamaged is true for them, so no find
    // is counted twice, and the whole one adds to neither number.
    EXPECT_EQ(model.countDamaged(), damaged);
    EXPECT_EQ(model.countEndUnchecked(), unchecked);
}
