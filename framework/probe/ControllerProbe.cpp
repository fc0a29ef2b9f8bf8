// A small program on the application controller, for the controller tests:
//
//   framework_controller_probe OEMNAME DEBUGBASE COMMAND...
//
// constructs a controller for the OEM file OEMNAME (searched also as
// DEBUGBASE + OEMNAME), then runs the commands in order and exits with 0:
//   start           start() (single-instance check and system report); prints "started"
//   set:KEY=TEXT    stores a text setting in the configuration tree
//   get:KEY         prints "KEY=" + the text setting ("<none>" when absent)
//   ready:PATH      creates the file PATH (tells the test this process is up)
//   wait:MS         polls the single-instance event every 10 ms for MS ms, or
//                   until a later instance signalled; prints "secondary N"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "framework/ConfigNode.h"
#include "framework/Controller.h"
#include "SecondaryListener.h"

namespace {

void run(Application::Controller& controller, const std::string& command) {
    SecondaryListener listener;
    const size_t colon = command.find(':');
    const std::string verb = command.substr(0, colon);
    const std::string argument = colon == std::string::npos ? std::string() : command.substr(colon + 1);
    if (verb == "start") {
        controller.start();
        std::printf("started\n");
    } else if (verb == "set" && controller.getConfiguration()) {
        const size_t equals = argument.find('=');
        controller.getConfiguration()->getValue(argument.substr(0, equals)).setString(argument.substr(equals + 1));
    } else if (verb == "get") {
        std::printf("%s=%s\n", argument.c_str(), controller.getConfigString(argument, "<none>").c_str());
    } else if (verb == "ready") {
        std::ofstream(argument) << "up\n";
    } else if (verb == "wait") {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(argument));
        while (listener.signals == 0 && std::chrono::steady_clock::now() < end) {
            controller.pollSingleInstance();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::printf("secondary %d\n", listener.signals);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OEMNAME DEBUGBASE COMMAND...\n", argv[0]);
        return 2;
    }
    Application::Controller controller(argv[1], argv[2]);
    for (int i = 3; i < argc; ++i) run(controller, argv[i]);
    return 0;
}
