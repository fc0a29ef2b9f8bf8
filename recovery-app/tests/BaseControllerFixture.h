#pragma once
// A started base controller over a small OEM definition and translation
// folder in a fresh program environment (home, registry, temporary folder),
// with bitmaps through the OEM bitmap seam. The tick is called by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControllerFixture.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "recovery-app/BitmapLoader.h"
#include "recovery-app/KXBaseController.h"
#include "testsupport/GuiSession.h"
#include "testsupport/SkinImages.h"

// Counts the notifications the setters raise.
class TestController : public KXApp::KXBaseController {
public:
    using KXBaseController::KXBaseController;
    void onCategoriesChanged() override { ++categoriesChanged; }
    void onSaveDirectoryChanged() override { ++saveDirectoryChanged; }
    void onBrandChanged() override { ++brandChanged; }
    void onDeviceChanged() override { ++deviceChanged; }

    int categoriesChanged = 0;
    int saveDirectoryChanged = 0;
    int brandChanged = 0;
    int deviceChanged = 0;
};

class BaseControllerFixture : public ControllerFixture {
protected:
    BaseControllerFixture() {
        setOEM("Settings/ThumbCacheMB", Variant(int32_t(8)));
        setOEM("UI/Config/Thumbnails/ImageWidth", Variant(int32_t(96)));
        setOEM("UI/Config/Thumbnails/ImageHeight", Variant(int32_t(72)));
        setOEM("Settings/PreviewCacheMB", Variant(int32_t(8)));
        setOEM("UI/Config/Previews/MaxWidth", Variant(int32_t(320)));
        setOEM("UI/Config/Previews/MaxHeight", Variant(int32_t(240)));
        setOEM("Settings/PretendSaveErrors", Variant(false));
        setOEM("Settings/PretendScratchErrors", Variant(false));
        setOEM("Settings/ScratchDir", Variant(".kxwork"));
        setOEM("Settings/MetaInfo/1 Width", Variant(true));
        setOEM("UI/Config/DeviceList/Icons/Image/DeviceClass", Variant("^(3|dcVirtual)$"));
        setOEM("UI/Config/DeviceList/Icons/Image/Image", Variant("image file", 10));
        setOEM("Settings/Devices/NotReadyVisible", Variant(false));
        for (const char* type : {"RemovableDisk", "FixedDisk", "CDDVD", "Floppy", "Unknown", "Other"}) {
            setOEM(std::string("Settings/Devices/IncludePhysical") + type, Variant(true));
            setOEM(std::string("Settings/Devices/IncludeLogical") + type, Variant(true));
        }
        strings.push_back({"Generic.SaveDirectory", "Recovered Files"});
        environment.set("TMPDIR", environment.folder() / "tmp");
        std::filesystem::create_directories(environment.folder() / "tmp");
    }

    void SetUp() override {
        KX_REQUIRE_GUI();
        // A bitmap whose width tells which OEM value it came from: the
        // length of the value's text or bytes (see bitmapOf).
        previousLoader = KXApp::setOEMBitmapLoader([](const Value& value) {
            const Variant& variant = value.getVariant();
            const int width = int(variant.getType() == vtBinary ? variant.getSize() : variant.getString().size());
            return width == 0 ? wxBitmap() : wxBitmap(width, 1);
        });
        loaderSet = true;
    }
    void TearDown() override {
        controller.reset();
        if (loaderSet) KXApp::setOEMBitmapLoader(previousLoader);
    }

    // The bitmap the seam makes of a text-valued OEM image.
    static int bitmapOf(const std::string& text) { return int(text.size()); }

    TestController& make() {
        writeFiles();
        controller = std::make_unique<TestController>("Test.OEM", base() + "/");
        controller->start();
        return *controller;
    }

    ConfigNode& settings() { return *controller->getConfiguration(); }
    std::string storedText(const std::string& key) { return settings().getValue(key).getString(); }

    std::unique_ptr<TestController> controller;
    KXApp::OEMBitmapLoader previousLoader;
    bool loaderSet = false;
};
