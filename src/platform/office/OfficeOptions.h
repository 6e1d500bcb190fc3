#pragma once
// How the automation server runs its office: where the office lives, how long each step may
// take before it counts as failed, and the size the slide show window starts with (the
// container sizes it afterwards). Applies to Application objects created after the change.
//
// Thread-safety: Get/Set may be called from any thread.

#include <chrono>
#include <string>

namespace platform::office {

struct OfficeOptions {
    std::string programDir = "/usr/lib/libreoffice/program";
    std::chrono::milliseconds startTimeout{60000};       // office started and accepting connections
    std::chrono::milliseconds loadTimeout{60000};        // one presentation loaded; then our office is ended
    std::chrono::milliseconds showStartTimeout{30000};   // the show's controller running
    std::chrono::milliseconds quitTimeout{10000};        // the office gone after terminate; then it is ended
    std::chrono::milliseconds callTimeout{30000};        // any other call into the office
    // A profile folder to start from (copied into the private one); empty: a fresh profile,
    // which takes the office a little longer to start but carries nothing over.
    std::string profileTemplate;
    // The sound server's sink the office's media play into (its PULSE_SINK); empty: the default.
    std::string playbackSink;
    int showWindowWidth = 640;
    int showWindowHeight = 480;
    // Loads answer every question of the office themselves (abort) and ask for silence. Tests
    // switch this off to provoke a load that waits on a dialog.
    bool answerQuestions = true;
};

OfficeOptions GetOfficeOptions();
void SetOfficeOptions(const OfficeOptions& options);

}   // namespace platform::office
