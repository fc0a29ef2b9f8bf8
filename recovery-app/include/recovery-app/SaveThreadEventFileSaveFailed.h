#pragma once
#include <string>

#include "framework/ResultCode.h"
#include "recovery-app/SaveThreadEvent.h"

namespace KXApp {

class SaveThreadEventFileSaveFailed : public SaveThreadEvent {
public:
    SaveThreadEventFileSaveFailed(std::string source, std::string destination, ResultCode result)
        : SaveThreadEvent(kindFailed, std::move(source), std::move(destination)), m_result(result) {}

    ResultCode getResult() const { return m_result; }

private:
    ResultCode m_result;
};

}  // namespace KXApp
