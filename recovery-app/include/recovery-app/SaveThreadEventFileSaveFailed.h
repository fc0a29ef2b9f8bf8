/*
 * A failed save's event: the base gets kindFailed and both paths, while the result and reason stay
 * here, readable through getters only.
 */
#pragma once
#include <string>

#include "framework/ResultCode.h"
#include "recovery-app/SaveFailure.h"
#include "recovery-app/SaveThreadEvent.h"

namespace KXApp {

class SaveThreadEventFileSaveFailed : public SaveThreadEvent {
public:
    // A caller that gives no `why` gets SaveFailure::unknown, leaving `result` to tell the cause.
    SaveThreadEventFileSaveFailed(std::string source, std::string destination, ResultCode result,
                                  SaveFailure why = SaveFailure::unknown)
        : SaveThreadEvent(kindFailed, std::move(source), std::move(destination)), m_result(result), m_why(why) {}

    ResultCode getResult() const { return m_result; }
    SaveFailure getWhy() const { return m_why; }

private:
    ResultCode m_result;
    SaveFailure m_why;
};

}  // namespace KXApp
