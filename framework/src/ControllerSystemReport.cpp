// The single-instance check at start and the system report in the log.
#include <cstdlib>

#include "framework/Controller.h"
#include "framework/ControllerEventHandler.h"
#include "framework/ControllerSingleInstance.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/SystemReport.h"
#include "platform/SystemInfo.h"

namespace Application {

// Without an OEM ID, or with the feature disabled, m_singleInstance stays null and the poll and
// release methods below do nothing. The object is created before the check because it is the
// object itself that knows whether it came first.
void Controller::setupSingleInstance() {
    const Group& oem = getOEMRoot();
    if (!oem.hasValue("Settings/SingleInstanceID") || !isSingleInstanceEnabled()) return;
    m_singleInstance =
        std::make_unique<ControllerSingleInstance>(oem.getValue("Settings/SingleInstanceID").getVariant().getString());
    if (m_singleInstance->isFirstInstance()) return;
    KX_LOG(Log::llNotice) << "Another instance found.";
    m_singleInstance->notifyFirstInstance();
    // std::exit() does not unwind the stack, so the object is released by hand here, after the
    // first instance has been notified through it. Exit code 0 reports the second start as a
    // normal end.
    m_singleInstance.reset();
    std::exit(0);
}

void Controller::pollSingleInstance() {
    if (m_singleInstance) m_singleInstance->poll();
}

// May be called more than once, since resetting an empty pointer does nothing. Later polls are
// then skipped.
void Controller::releaseSingleInstance() { m_singleInstance.reset(); }

// Runs in the first instance, called from ControllerSingleInstance::signal(), and passes the event
// on to the registered handlers.
void Controller::onSecondaryInstance() {
    KX_LOG(Log::llDebug) << "Signal from secondary instance";
    notifyHandlers(&ControllerEventHandler::onSecondaryInstance);
}

void Controller::logSystemInformation() {
    // Taken once, so the OS lines below all describe the same snapshot.
    const Platform::OSVersion os = Platform::systemInfo().osVersion();
    KX_LOG(Log::llDebug) << "AVF " << m_longVersion << " AVS " << m_shortVersion;
    KX_LOG(Log::llDebug) << "OS: MajorVersion " << os.majorVersion << " MinorVersion " << os.minorVersion << " Build "
                         << os.buildNumber;
    KX_LOG(Log::llDebug) << "OS: CSDVersion " << os.servicePack;
    KX_LOG(Log::llDebug) << "OS: SPMajor " << os.servicePackMajor << " SPMinor " << os.servicePackMinor;
    KX_LOG(Log::llDebug) << "OS: ProductType " << formatProductType(os.productType);
    KX_LOG(Log::llDebug) << "OS: SuiteMask " << formatSuiteMask(os.suiteMask);
    // The quotes make an empty path or a trailing blank visible in the log.
    KX_LOG(Log::llDebug) << "DebugBasePath '" << m_debugBasePath << "'";
    KX_LOG(Log::llDebug) << "ApplicationRootPath '" << m_applicationRootPath << "'";
    KX_LOG(Log::llDebug) << "ApplicationResourcePath '" << m_applicationResourcePath << "'";
    KX_LOG(Log::llDebug) << "ApplicationExecutablePath '" << m_applicationExecutablePath << "'";
    KX_LOG(Log::llDebug) << "UserDataPath '" << m_userDataPath << "'";
    KX_LOG(Log::llDebug) << "AppUserDataPath '" << m_appUserDataPath << "'";
    KX_LOG(Log::llDebug) << "UserHomePath '" << m_userHomePath << "'";
    KX_LOG(Log::llDebug) << "ExecutableName '" << m_executableName << "' - '" << getExecutablePath() << "'";
    KX_LOG(Log::llDebug) << "StartupPath '" << m_startupPath << "'";
    const Group& oem = getOEMRoot();
    // Both OEM values are optional; an absent one leaves out its line instead of logging an empty
    // value.
    if (oem.hasValue("Settings/SingleInstanceID"))
        KX_LOG(Log::llDebug) << "SingleInstanceID '" << oem.getValue("Settings/SingleInstanceID").getVariant().getString()
                             << "'";
    if (oem.hasValue("Settings/RegistryPath"))
        KX_LOG(Log::llDebug) << "RegistryPath " << oem.getValue("Settings/RegistryPath").getVariant().getString();
}

}  // namespace Application
