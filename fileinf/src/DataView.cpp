/*
 * Offers two ways to read a view: fetch passes a null result on, while fetchExact throws
 * DataAccessError with the offset and length.
 */
#include "fileinf/DataView.h"

namespace Utils {

const uint8_t* DataView::fetch(DataView& view, uint32_t length, uint64_t offset) {
    return view.getData(offset, length);
}

const uint8_t* DataView::fetchExact(DataView& view, uint32_t length, uint64_t offset) {
    const uint8_t* data = view.getData(offset, length);
    if (!data) throw DataAccessError{offset, length};
    return data;
}

}  // namespace Utils
