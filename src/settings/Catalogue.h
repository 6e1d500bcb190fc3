#pragma once
// The catalogue: every name and value that the wizard, the recorder, the conversion and
// velmora-batch share, written once. A new output format is one line of kVideoFormats; a new
// stored value is one line under "Stored values".
//
// Thread-safety: constants only; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Output formats --------------------------------------------------------------------------

// Which size list a format offers: the general one (with the screen's size and a custom size)
// or the fixed sizes of the mobile formats.
enum class SizeList { General, Mobile };
// Which frame-rate list a format offers: the general rates or the two television rates.
enum class RateList { General, Television };

struct VideoFormat {
    const char* label;       // as the format list shows it and "OutputFormat" stores it
    const char* extension;   // of the output file
    SizeList sizes;
    RateList rates;
    // The encoder's line for the format: after the input path, `lead`, the frame-rate option,
    // `tail`, then the bit-rate and the sample-rate options where asked for. No lead: the
    // recording itself is the output (AVI, moved into place) or velmora-batch makes it (MKV).
    const char* lead;
    const char* tail;
    bool withBitRate;
    bool withSampleRate;
    // velmora-batch can give it chapters and the speaker notes as subtitles, in this codec;
    // null: neither.
    const char* notesCodec;
    bool wizard;   // offered by the wizard (MKV is velmora-batch's own)
};

// Several pieces begin or end with a blank: where two meet, the line has two blanks, as the
// encoder has always been given them. MPEG audio needs its rate with a unit: a bare 224 is taken
// as 224 bit/s and refused. No AMR-NB encoder is packaged today: AAC is the sound of the mobile
// formats.
inline constexpr std::array<VideoFormat, 12> kVideoFormats{{
    {"AVI", ".avi", SizeList::General, RateList::General, nullptr, nullptr, false, false, nullptr, true},
    {"WMV", ".wmv", SizeList::General, RateList::General, "\"", " -b 2496k -g 15 ", true, false, nullptr, true},
    {"MPEG1", ".mpg", SizeList::General, RateList::Television, "\" -vcodec mpeg1video ",
     "-b 2496k -g 15 -f mpeg -ab 224k ", false, false, nullptr, true},
    {"MPEG2", ".mpg", SizeList::General, RateList::Television, "\" -vcodec mpeg2video ",
     "-b 2496k -g 15 -f dvd -ab 256k ", false, false, nullptr, true},
    {"MP4", ".mp4", SizeList::General, RateList::General, "\" -vcodec mpeg4 ", "-b 2496k -g 15 -f mp4 ", true, false,
     "mov_text", true},
    {"FLV", ".flv", SizeList::General, RateList::General, "\"", "-b 1152k -g 15 -f flv ", true, true, nullptr, true},
    {"3G2", ".3g2", SizeList::Mobile, RateList::General, "\"", "-b 1152k -g 15 -ar 8000 -ac 1 -f 3g2 -acodec aac ",
     true, false, nullptr, true},
    {"3GP", ".3gp", SizeList::Mobile, RateList::General, "\"", "-b 1152k -g 15 -ar 8000 -ac 1 -f 3gp -acodec aac ",
     true, false, nullptr, true},
    {"SWF", ".swf", SizeList::General, RateList::General, "\"", "-b 2496k -g 15 -f swf ", true, true, nullptr, true},
    {"MOV", ".mov", SizeList::General, RateList::General, "\"", "-b 2496k -g 15 -f mov ", true, false, "mov_text",
     true},
    {"ASF", ".asf", SizeList::General, RateList::General, "\"", "-b 2496k -g 15 -f asf ", true, false, nullptr, true},
    // The AVI recording's streams in Matroska, made by velmora-batch.
    {"MKV", ".mkv", SizeList::General, RateList::General, nullptr, nullptr, false, false, "srt", false},
}};

// The format the recorder writes; every other one is made from it.
inline constexpr const VideoFormat& kRecordingFormat = kVideoFormats[0];

constexpr bool LabelEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 'a' + 'A') : a[i];
        const char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 'a' + 'A') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The format of a label, letter case ignored; null for a name we do not know.
constexpr const VideoFormat* FindVideoFormat(std::string_view label) {
    for (const VideoFormat& format : kVideoFormats)
        if (LabelEquals(label, format.label)) return &format;
    return nullptr;
}

// ---- Frame rates and sizes -------------------------------------------------------------------

struct FrameRateChoice {
    const char* label;     // as the frame-rate list shows it
    std::int32_t stored;   // "FrameRate": the number its first two characters form
};
inline constexpr std::array<FrameRateChoice, 6> kGeneralFrameRates{
    {{"5 FPS ", 5}, {"10 FPS ", 10}, {"15 FPS ", 15}, {"20 FPS ", 20}, {"25 FPS ", 25}, {"30 FPS ", 30}}};
inline constexpr std::array<FrameRateChoice, 2> kTelevisionFrameRates{
    {{"25 FPS - (PAL)", 25}, {"29.97 FPS - (NTSC)", 29}}};

struct SizeChoice {
    const char* label;
    std::int32_t width, height;
};
inline constexpr std::array<SizeChoice, 5> kGeneralSizes{{{"320x240", 320, 240},
                                                          {"352x288 (Video CD)", 352, 288},
                                                          {"640x480", 640, 480},
                                                          {"720x576 (PAL)", 720, 576},
                                                          {"720x480 (NTSC)", 720, 480}}};
// Positions ("Resolution") after the general sizes: the screen's size, then "Custom...".
inline constexpr std::int32_t kScreenSizePosition = 5;
inline constexpr std::int32_t kCustomSizePosition = 6;
inline constexpr const char* kCustomSizeLabel = "Custom...";
inline constexpr std::array<SizeChoice, 5> kMobileSizes{{{"128x96", 128, 96},
                                                         {"176x144", 176, 144},
                                                         {"352x288", 352, 288},
                                                         {"704x576", 704, 576},
                                                         {"1408x1152", 1408, 1152}}};
// The smallest video the wizard accepts.
inline constexpr std::int32_t kMinimumWidth = 100;
inline constexpr std::int32_t kMinimumHeight = 96;

// ---- Sound ---------------------------------------------------------------------------------

inline constexpr const char* kBestAudioProperties = "44.1 kHz, stereo, 16-bit";

struct AudioQuality {
    const char* name;              // as the quality list shows it
    std::int32_t bitRate;          // "BitRate"
    const char* audioProperties;   // "AudioProperties"
};
inline constexpr std::array<AudioQuality, 4> kAudioQualities{{{"Low", 32, "11.025 kHz, mono, 8-bit"},
                                                              {"Good", 128, "22.05 kHz, mono, 16-bit"},
                                                              {"Better", 256, "22.05 kHz, stereo, 16-bit"},
                                                              {"Best", 320, kBestAudioProperties}}};
inline constexpr std::size_t kBestAudioQuality = 3;
// What is stored when no quality is chosen.
inline constexpr AudioQuality kNoAudioQuality{"", 128, kBestAudioProperties};

// The quality as stored for a format: the television formats always take the best sound.
constexpr AudioQuality StoredAudioQuality(const AudioQuality& quality, const VideoFormat* format) {
    AudioQuality stored = quality;
    if (format && format->rates == RateList::Television) stored.audioProperties = kBestAudioProperties;
    return stored;
}

// ---- Capture modes -------------------------------------------------------------------------

// How slides advance while they are recorded ("SlideShowCaptureMode").
enum CaptureMode : std::int32_t {
    kCaptureOwnTimings = 1,   // the presentation's own slide timings
    kCaptureInterval = 2,     // every "TimeinSec" + 1 seconds
    kCaptureByHand = 3,
};
constexpr bool IsTimedCaptureMode(std::int32_t mode) { return mode == kCaptureOwnTimings || mode == kCaptureInterval; }

// ---- Recorder errors -----------------------------------------------------------------------

// The codes the capture thread reports with UWM_RECORDER_ERROR (wParam).
enum RecorderError : int {
    kErrorAviInitialise = -1,         // the AVI writer failed to initialise
    kErrorNotPositioned = -2,         // the show was not positioned in time, or no container
    kErrorVideoLibraryVersion = -3,   // the video library is too old (ours never is: not raised)
    kErrorCaptureBitmap = -4,         // creating the capture bitmap failed
    kErrorNoRecorder = -5,            // creating the recorder object failed
    kErrorOpenRawCapture = -6,        // the merge could not open the raw capture or its stream
    kErrorNotVideoStream = -7,        // the raw capture's stream is not video
    kErrorMoveWithoutSound = -8,      // sound unusable, and moving the raw capture failed
    kErrorMergeAndMove = -9,          // the merge failed, and moving video or sound failed
    kErrorSavedFileNames = -10,       // no saved file under any of its four names
};

// The text the user sees for a code.
constexpr const char* RecorderErrorText(int code) {
    switch (code) {
    case kErrorAviInitialise: return "Unable to create output video file.";
    case kErrorNotPositioned:
    case kErrorVideoLibraryVersion:
    case kErrorCaptureBitmap: return "Unable to record the video.";
    case kErrorOpenRawCapture:
    case kErrorNotVideoStream:
    case kErrorMoveWithoutSound:
    case kErrorSavedFileNames: return "Unable to save video file. Please try Again.";
    case kErrorMergeAndMove:
        return "There was an error while generating the output file.\n Unable to merge video and audio stream.";
    default: return "An unexpected error occured while recording.\n Please try Again.";
    }
}

// ---- Stored values -------------------------------------------------------------------------

inline constexpr const char* kRegistryBasePath = "SOFTWARE\\Quillstane Software\\Velmora";
inline constexpr const char* kSectionFileProperties = "File Properties";
inline constexpr const char* kSectionAVSettings = "AVSettings";
inline constexpr const char* kSectionPPTSettings = "PPTSettings";
inline constexpr const char* kSectionFinish = "Finish";

inline constexpr const char* kDefaultCompressor = "Microsoft MPEG-4 Video Codec V1";

struct StringSetting {
    const char* section;
    const char* name;
    const char* defaultText;
};
struct NumberSetting {
    const char* section;
    const char* name;
    std::int32_t defaultNumber;
};

// Every stored value with the default its readers see while it is missing.
namespace key {
inline constexpr StringSetting PPTFileName{kSectionFileProperties, "PPTFileName", ""};
inline constexpr StringSetting AVIFileName{kSectionFileProperties, "AVIFileName", ""};

inline constexpr StringSetting OutputFormat{kSectionAVSettings, "OutputFormat", "AVI"};
inline constexpr StringSetting OutputFileName{kSectionAVSettings, "OutputFileName", ""};
inline constexpr NumberSetting FrameRate{kSectionAVSettings, "FrameRate", 5};
inline constexpr StringSetting VideoCompression{kSectionAVSettings, "VideoCompression", kDefaultCompressor};
inline constexpr NumberSetting Resolution{kSectionAVSettings, "Resolution", kScreenSizePosition};
inline constexpr NumberSetting ResolutionWidth{kSectionAVSettings, "ResolutionWidth", 320};
inline constexpr NumberSetting ResolutionHeight{kSectionAVSettings, "ResolutionHeight", 240};
inline constexpr NumberSetting CaptureSound{kSectionAVSettings, "CaptureSound", 0};
inline constexpr NumberSetting SoundDevice{kSectionAVSettings, "SoundDevice", 0};
inline constexpr StringSetting AudioProperties{kSectionAVSettings, "AudioProperties", kBestAudioProperties};
inline constexpr NumberSetting RecordFrom{kSectionAVSettings, "RecordFrom", 0};
inline constexpr NumberSetting BitRate{kSectionAVSettings, "BitRate", 128};
inline constexpr NumberSetting QualityFactor{kSectionAVSettings, "QualityFactor", 80};

inline constexpr NumberSetting SlideShowCaptureMode{kSectionPPTSettings, "SlideShowCaptureMode", kCaptureOwnTimings};
inline constexpr NumberSetting TimeinSec{kSectionPPTSettings, "TimeinSec", 0};
inline constexpr NumberSetting MouseCapture{kSectionPPTSettings, "MouseCapture", 0};
inline constexpr NumberSetting DeleteIntermediateFile{kSectionPPTSettings, "DeleteIntermediateFile", 1};

inline constexpr NumberSetting RecordAutomatically{kSectionFinish, "RecordAutomatically", 0};
inline constexpr NumberSetting RunVideo{kSectionFinish, "RunVideo", 1};
}   // namespace key
