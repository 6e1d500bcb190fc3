#pragma once
// Recordings for the conversion tests and the benchmark, made as the program makes them: the
// frames through the recorder's AVI writer (CAviFile, the default compressor), a real sound
// track made by sox, and the two merged into one AVI file by our AVI library's save.

#include <QColor>

#include <string>
#include <vector>

namespace converttest {

struct RecordingSpec {
    int width = 320;
    int height = 240;
    int frameRate = 25;
    double seconds = 2.0;
    bool sound = true;
    int sampleRate = 44100;
    // The picture: the recording is cut into equal parts, each one solid colour.
    std::vector<QColor> colours = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220),
                                   QColor(240, 240, 240)};
};

// Writes the recording to path; false with the reason in *error.
bool MakeRecording(const RecordingSpec& launch, const std::string& path, std::string* error);

// The colour a viewer should see at time t (seconds).
QColor ColourAt(const RecordingSpec& launch, double t);

}   // namespace converttest
