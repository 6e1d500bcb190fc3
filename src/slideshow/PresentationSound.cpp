/*
 * Turns the stored sound choice into a live route: the saved list position becomes a device id,
 * and the route is created for that device's routed kind, with null on each early way out.
 */
#include "slideshow/PresentationSound.h"

#include "platform/audio/WaveInDevices.h"
#include "platform/debug/DebugOutput.h"
#include "settings/RegSettings.h"
#include "settings/SoundDeviceList.h"

std::unique_ptr<platform::pulse::PresentationSoundRoute> RoutePresentationSound() {
    CRegSettings settings;
    if (settings.Read(key::CaptureSound) == 0) return nullptr;
    const std::int32_t id = SoundDeviceIdAt(settings.Read(key::SoundDevice));
    const auto devices = platform::audio::ListCaptureDevices();
    // The devices are listed afresh, so the id is checked against that list before it indexes it.
    if (id < 0 || std::size_t(id) >= devices.size() ||
        devices[std::size_t(id)].routed == platform::pulse::RoutedSound::None)
        return nullptr;
    std::string problem;
    auto route = platform::pulse::PresentationSoundRoute::Create(devices[std::size_t(id)].routed, &problem);
    if (!route) platform::OutputDebugStringF("RoutePresentationSound : %s\n", problem.c_str());
    return route;
}
