#include "platform/display/PrivateXServer.h"

#include "platform/display/XAuthority.h"
#include "platform/process/ProgramSearch.h"

#include <thread>

namespace platform {
namespace {

std::unique_ptr<ChildProcess> Start(const std::string& name, std::vector<std::string> arguments,
                                    const std::string& display, const std::string& authority, std::string& problem) {
    auto program = FindProgram(name);
    if (!program) {
        problem = name + " is not installed";
        return nullptr;
    }
    ProcessLaunch launch;
    launch.program = *program;
    launch.arguments = std::move(arguments);
    if (!display.empty()) launch.environment = {{"DISPLAY", display}, {"XAUTHORITY", authority}};
    launch.outputLimit = 4096;
    try {
        return std::make_unique<ChildProcess>(launch);
    } catch (const ProcessStartError& e) {
        problem = e.what();
        return nullptr;
    }
}

}   // namespace

PrivateXServer::PrivateXServer(int width, int height, const std::string& privateFolder,
                               std::chrono::milliseconds startTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    m_authority = privateFolder + "/Xauthority";
    if (m_problem = WriteXAuthority(m_authority); !m_problem.empty()) return;
    // -displayfd 1: the server picks a free number itself and tells it on our pipe.
    m_server = Start("Xvfb",
                     {"-displayfd", "1", "-auth", m_authority, "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset",
                      "+extension", "MIT-SHM", "+extension", "XFIXES"},
                     "", "", m_problem);
    if (!m_server) return;
    auto number = m_server->ReadLine(left());
    if (!number || number->empty() || number->find_first_not_of("0123456789") != std::string::npos) {
        m_problem = "Xvfb did not start";
        return;
    }
    m_name = ":" + *number;

    m_windowManager = Start("openbox", {"--sm-disable"}, m_name, m_authority, m_problem);
    if (!m_windowManager) return;
    // Ready once it has announced itself on the root window.
    for (;;) {
        std::string output;
        ProcessLaunch probe;
        if (auto xprop = FindProgram("xprop")) {
            probe.program = *xprop;
            probe.arguments = {"-root", "_NET_SUPPORTING_WM_CHECK"};
            probe.environment = {{"DISPLAY", m_name}, {"XAUTHORITY", m_authority}};
            auto exit = RunProcess(probe, std::chrono::seconds(5), &output);
            if (exit && exit->Succeeded() && output.find("window id") != std::string::npos) break;
        } else {
            m_problem = "xprop is not installed";
            return;
        }
        if (m_windowManager->Wait(std::chrono::milliseconds(0))) {
            m_problem = "openbox ended at once";
            return;
        }
        if (left().count() <= 0) {
            m_problem = "openbox did not start";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PrivateXServer::~PrivateXServer() {
    // The window manager first, so that it does not see its server go.
    for (auto* child : {m_windowManager.get(), m_server.get()}) {
        if (!child) continue;
        child->Terminate();
        if (!child->Wait(std::chrono::seconds(3))) child->Kill();
    }
}

}   // namespace platform
