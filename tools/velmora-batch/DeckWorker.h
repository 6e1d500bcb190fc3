#pragma once
// The worker side of velmora-batch: one deck through the wizard's chain (settings stored as
// Finish stores them, then the container, the recorder, the merge and the conversion), in a
// process of its own, telling its course on standard output (WorkerProtocol.h).

#include "BatchOptions.h"

#include <string>
#include <vector>

namespace velmorabatch {

// arguments: "--record-one", DECK, "--work-output", FOLDER, then the options of the run.
int RunDeckWorker(const std::vector<std::string>& arguments);

// Stores the choices as the wizard's pages store them after Finish, in their order, into the
// registry the process uses; the video is to go into workOutput.
void StoreWizardSettings(const BatchSettings& settings, const std::filesystem::path& deck,
                         const std::filesystem::path& workOutput, int soundDeviceIndex);

// --list-sound-devices, --list-compressors; their exit status.
int ListSoundDevices();
int ListCompressors();
// --list-values --sound: "none", then the names --sound takes, one a line.
int ListSoundDeviceNames();
// What is wrong with the chosen devices on this machine, or empty; soundDeviceIndex gets the
// sound device's position in the device list.
std::string CheckDevices(const BatchSettings& settings, int* soundDeviceIndex = nullptr);

}   // namespace velmorabatch
