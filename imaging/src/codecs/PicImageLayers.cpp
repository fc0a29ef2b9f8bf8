// The layer list of the image object: owned images whose parent is this one.
#include <new>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

// Inserts an empty image at position; a negative or too large one appends. Both allocations come
// before any change, so a failure leaves the list as it was.
bool PicImage::CreateLayer(int32_t position) {
    const int32_t count = info.layerCount;
    if (position < 0 || position > count) position = count;
    PicImage** grown = new (std::nothrow) PicImage*[size_t(count) + 1];
    if (!grown) return false;
    PicImage* layer = new (std::nothrow) PicImage(0);
    if (!layer) {
        delete[] grown;
        return false;
    }
    layer->info.parent = this;
    // j lags behind i once the new layer is placed: inserting at 0 into two layers gives the new
    // one, old 0, old 1.
    for (int32_t i = 0, j = 0; i <= count; ++i) grown[i] = i == position ? layer : layers[j++];
    delete[] layers;
    layers = grown;
    info.layerCount = count + 1;
    return true;
}

// A negative position means the last layer. The layer is deleted only after the shorter array
// exists, so a failed allocation changes nothing.
bool PicImage::DeleteLayer(int32_t position) {
    const int32_t count = info.layerCount;
    if (position >= count) return false;
    if (position < 0) {
        if (count == 0) return false;
        position = count - 1;
    }
    PicImage* removed = layers[position];
    if (count > 1) {
        PicImage** shrunk = new (std::nothrow) PicImage*[size_t(count) - 1];
        if (!shrunk) return false;
        for (int32_t i = 0, j = 0; i < count; ++i)
            if (i != position) shrunk[j++] = layers[i];
        delete[] layers;
        layers = shrunk;
    } else {
        delete[] layers;
        layers = nullptr;
    }
    delete removed;
    info.layerCount = count - 1;
    return true;
}

void PicImage::DeleteAllLayers() {
    // With sharedFrom set, the layers are left untouched.
    if (info.sharedFrom) return;
    if (layers)
        for (int32_t i = 0; i < info.layerCount; ++i) delete layers[i];
    delete[] layers;
    layers = nullptr;
    info.layerCount = 0;
}

// The list keeps ownership of the returned layer, so the pointer dies with DeleteLayer or
// DeleteAllLayers.
PicImage* PicImage::LayerAt(int32_t position) const {
    if (!layers || info.layerCount == 0 || position >= info.layerCount) return nullptr;
    if (position < 0) position = info.layerCount - 1;
    return layers[position];
}

}  // namespace PicImage
