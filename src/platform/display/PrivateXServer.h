#pragma once
// A private X display for unattended work: an Xvfb server with a window manager (the slide
// show engine plays only under one), ended with this object. Only clients with its cookie get
// in (-auth): the cookie file lies in the caller's private folder, and every child that is to
// use the display gets XAUTHORITY=AuthorityFile() beside DISPLAY.
//
// Thread-safety: one owner; several objects may run at once, each gets a display of its own.

#include "platform/process/ChildProcess.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform {

class PrivateXServer {
public:
    // Starts Xvfb with a screen of width x height and openbox on it, its cookie in
    // privateFolder (a 0700 folder of ours); Ok() tells whether both came up within the time,
    // Problem() why not.
    PrivateXServer(int width, int height, const std::string& privateFolder,
                   std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool Ok() const { return !m_name.empty() && m_problem.empty(); }
    const std::string& Problem() const { return m_problem; }
    const std::string& Name() const { return m_name; }                 // ":N", for DISPLAY
    const std::string& AuthorityFile() const { return m_authority; }   // for XAUTHORITY

private:
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::string m_name;
    std::string m_authority;
    std::string m_problem;
};

}   // namespace platform
