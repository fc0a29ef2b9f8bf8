#include "recovery-ui/RecordingSupport.h"

#include <utility>

namespace KXUI {

namespace {
std::function<bool()>& query() {
    static std::function<bool()> s_query;
    return s_query;
}
}  // namespace

bool isRecordingSupported() {
    // No recorder support is built into this program yet.
    return query() ? query()() : false;
}

std::function<bool()> setRecordingSupportQuery(std::function<bool()> replacement) {
    return std::exchange(query(), std::move(replacement));
}

}  // namespace KXUI
