#pragma once
// What velmora-batch is asked to do: one option for every choice of the wizard, the decks and
// the output folder. Parsing checks every value before anything runs.

#include "settings/Catalogue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmorabatch {

struct BatchSettings {
    // The wizard's choices, with the stored values they become.
    std::string format = "MP4";         // OutputFormat
    int width = 1280;                   // ResolutionWidth
    int height = 720;                   // ResolutionHeight
    int frameRate = 30;                 // FrameRate: 5, 10, 15, 20, 25, 29 or 30
    int captureMode = 1;                // SlideShowCaptureMode: 1 own timings, 2 interval, 3 by hand
    int interval = 5;                   // seconds between slides in mode 2: TimeinSec + 1
    bool mouse = false;                 // MouseCapture
    std::string soundDevice = "none";   // "none", a device's number or its name
    std::string audioQuality = kAudioQualities[kBestAudioQuality].name;   // Low, Good, Better, Best
    int quality = 80;                                                     // QualityFactor
    std::string compressor;   // VideoCompression for AVI; empty: the default one

    // Beyond the wizard.
    std::string codec = "h264";   // MP4 and MKV: "h264", or "mpeg4" for the wizard's MP4 and the AVI's streams
    bool render = false;          // --render: asked for by name (it is the default without live sound)
    bool realTime = false;        // --real-time: every second waited out, as on the desk
    int defaultInterval = 5;      // seconds a slide without a timing stays in mode 1; 0: it waits
    std::filesystem::path outputFolder = ".";
    int jobs = 1;
    int timeout = 120;   // seconds allowed beyond a deck's own length
    bool json = false;
    bool chapters = false;
    bool subtitles = false;
    bool deckSound = true;   // the deck's own sounds mixed into the video
    std::vector<std::filesystem::path> inputs;
};

struct ParsedArguments {
    std::optional<BatchSettings> settings;   // none: help was asked for, or an error
    bool help = false;
    bool version = false;
    bool listSoundDevices = false;
    bool listCompressors = false;
    std::string listValuesOf;   // --list-values: the option whose values are asked for
    std::string error;          // what is wrong, for the user
};

ParsedArguments ParseBatchArguments(const std::vector<std::string>& arguments);

// Every option with its values and default.
std::string BatchUsage();

// The values an option takes from a fixed set, or suggests (--size), one a line, for a shell's
// completion; empty for an option of free values. The devices and compressors come from their
// own lists (ListSoundDevices, ListCompressors).
std::vector<std::string> OptionValues(const std::string& option);

// The options that give a worker process the same settings (inputs, jobs, output left out).
std::vector<std::string> WorkerArguments(const BatchSettings& settings);

// True when the deck is rendered: still stretches skipped, everything that moves in real time.
// The default unless live sound is recorded or --real-time is given.
bool Renders(const BatchSettings& settings);

// The extension of a format's files (".mp4"); empty for a format we do not know.
std::string FormatExtension(const std::string& format);

}   // namespace velmorabatch
