/*
 * Keeps the process's one recording back end in a function-local static, built thread-safely at
 * the first call and starting as the libburn instance.
 */
#include "discrec/Backend.h"

#include "discrec/LibburnBackend.h"
#include "platform/ServiceSeam.h"

namespace DiscRec {

namespace {
Platform::ServiceSeam<Backend>& seam() {
    static Platform::ServiceSeam<Backend> instance(LibburnBackend::instance());
    return instance;
}
}  // namespace

Backend& getBackend() { return seam().get(); }

Backend* replaceBackend(Backend* replacement) { return seam().replace(replacement); }

}  // namespace DiscRec
