#pragma once
// Told by the translation manager when its files are loaded and when a language
// is selected (also when a selection failed and none is selected).
namespace Translation {

class TranslationEventHandler {
public:
    virtual ~TranslationEventHandler() = default;
    virtual void onTranslationsLoaded() = 0;
    virtual void onLanguageSelected() = 0;
};

}  // namespace Translation
