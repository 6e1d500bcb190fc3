#pragma once
// The conversion worker: runs the external encoder ffmpeg on the saved recording to make the
// output file in the chosen format, and tells the progress dialog when it has ended.
//
// The encoder is found in the program's own folder first, then on PATH (never the current
// folder), and run from an argument vector split from the command line, never through a shell.
// It succeeded only when it exited with status 0 and left a non-empty output file; otherwise the
// output it left is removed (its name was a free one, so the file is the encoder's own), the
// recording stays, and its own messages go to the debug output.
//
// The encoder is told the length of the recording's picture ("-t", before the output's name): the
// output ends where the recording ends, not with ffmpeg's repeats of the last picture.
//
// While it runs, its progress reports (-progress, added after the tabled line) are measured
// against the recording's length; the share done goes to the progress dialog as
// UWM_CONVERSION_PROGRESS (ConversionProgress.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWaitDlg;

// Share done in thousandths (0 to 1000), called on the worker's thread.
using ConversionProgressReport = std::function<void(int permille)>;

// Thread body, started by the progress dialog; the dialog argument is not used. Reads its inputs
// from the settings store, makes the output name a free one, converts, deletes the recording
// after a good conversion when key::DeleteIntermediateFile is nonzero, and sends
// UWM_CONVERSIONEND (0, 0) to g_hWaitDlg. Returns 1 on success, 0 on failure.
// Thread-safety: runs on its own thread; touches windows only through messages.
unsigned int ConvertWMVTOXThread(CWaitDlg* dialog);

// The encoder's arguments: the format's line (BuildConversionCommandLine) split, program first,
// with "-t <length of the recording's picture>" before the output's name. Empty for no line.
std::vector<std::string> ConversionArguments(const std::string& inputPath, const std::string& outputPath,
                                             int formatIndex, double frameRate, std::int32_t sampleRate,
                                             std::int32_t bitRate);

// The arguments with "-t <length of the recording's picture at inputPath>" before the output's
// name, their last one.
std::vector<std::string> EndingWithThePicture(std::vector<std::string> arguments, const std::string& inputPath);

// Runs the encoder with the line of the format index (OutputFormatIndex), or with the arguments
// an unattended run gives for the recording (UnattendedRun::encoderArguments), and waits for it,
// without a time limit. True only for a good conversion (see above). Any thread.
bool ConvertWMVToX(const std::string& inputPath, const std::string& outputPath, int formatIndex, double frameRate,
                   std::int32_t sampleRate, std::int32_t bitRate, const ConversionProgressReport& report = {});

// The sample rate of a key::AudioProperties label (its first token: "11.025 kHz", "22.05 kHz" or
// "44.1 kHz", letter case ignored); fallback when the token names none of them.
std::int32_t SampleRateOfAudioProperties(const std::string& label, std::int32_t fallback);

// Length of the recording in microseconds: its longest stream; 0 when it cannot be told.
std::int64_t RecordingLengthMicroseconds(const std::string& path);
// Length of the recording's picture in microseconds (its first video stream, rounded down);
// 0 when it cannot be told.
std::int64_t VideoLengthMicroseconds(const std::string& path);
// The encoder's "-t" value for a length in microseconds ("6.300000"); empty for none.
std::string DurationOption(std::int64_t microseconds);
