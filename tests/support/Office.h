#pragma once
// What tests need of LibreOffice beside the program's own office layer: decks of solid-coloured
// slides (written as flat ODF, converted by a headless office on a profile of the test's own),
// an office "of the user's" started as a person would start it, the office processes on the
// process table, and the real-world decks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A flat ODF deck, one slide per colour (0xRRGGBB); advanceSeconds gives every slide "advance
// after" that time. 4:3 pages, or 16:9 when wide. notes[i], where given, is slide i's speaker
// notes (plain text, no markup). With fades, every slide after the first comes in by a fast
// crossfade (about 1 s).
void WriteColourDeck(const fs::path& path, const std::vector<std::uint32_t>& colours,
                     std::optional<double> advanceSeconds = std::nullopt, bool wide = false,
                     const std::vector<std::string>& notes = {}, bool fades = false);

// Converts decks into outDir with a headless office on the profile folder given (left there,
// initialised: a later office can start from a copy of it); format is the extension ("pptx",
// "ppt"). Returns the converted paths in order; throws std::runtime_error on failure.
std::vector<fs::path> ConvertDecks(const std::vector<fs::path>& inputs, const std::string& format,
                                   const fs::path& outDir, const fs::path& profile);

// The deck `source` in the format of target's extension: source itself where the extensions
// agree, else converted beside it with the profile source's folder/"deck-builder-profile" (a
// profile of our own: a conversion must never meet an office of the user's). Empty path when the
// conversion fails.
fs::path InFormatOf(const fs::path& source, const fs::path& target);

// A colour deck written and converted to the format of fileName's extension (.pptx, .ppt, .odp,
// .fodp) in folder, with the profile folder/"deck-builder-profile". Empty path on failure.
fs::path BuildSolidDeck(const fs::path& folder, const std::string& fileName, const std::vector<std::uint32_t>& colours,
                        std::optional<double> advanceSeconds = std::nullopt, bool wide = false,
                        const std::vector<std::string>& notes = {}, bool fades = false);

// A one-slide deck (background 0x2080E0) with a media file embedded in the middle of the slide,
// made by ffmpeg: a clip (video, H.264 in MP4, 320x240) of solid colours that follow each other,
// kMediaDeckColourSeconds each, in the order of kMediaDeckColours, kMediaDeckRounds times; or a
// tone (sound, WAV).
// Converted like BuildSolidDeck. Empty path on failure.
enum class MediaKind { Video, Sound };
inline constexpr std::uint32_t kMediaDeckColours[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0xFF00FF};
inline constexpr double kMediaDeckColourSeconds = 1.0;
inline constexpr int kMediaDeckRounds = 4;
fs::path BuildMediaDeck(const fs::path& folder, const std::string& fileName, MediaKind kind);

// A deck of kSoundDeckPitches.size() + 1 slides that advance after kSoundDeckSlideSeconds, for
// the deck's own sound: slide i (0-based) has background kSoundDeckColours[i] and an embedded
// tone of kSoundDeckPitches[i] lasting kSoundDeckToneSeconds from its start; the last slide has
// a clip (black, 320x240, 25 fps) that flashes white for kSoundDeckFlashSeconds at each of
// kSoundDeckFlashes, with a beep of kSoundDeckBeepPitch at the same moments. Each medium plays
// once. With clickStartedTone, slide kSoundDeckClickSlide's tone starts on its first click
// instead, when a box of kSoundDeckBoxColour appears in its top left corner. Converted like
// BuildSolidDeck. Empty path on failure.
inline constexpr double kSoundDeckPitches[] = {440, 660, 990};
inline constexpr std::uint32_t kSoundDeckColours[] = {0xC00000, 0x00A000, 0x0000C0, 0x808080};
inline constexpr double kSoundDeckSlideSeconds = 3;
inline constexpr double kSoundDeckToneSeconds = 2;
// The office starts a clip up to half a second after its slide on a loaded machine, and the
// slide still moves on at its time: the last flash lies well before the clip's end.
inline constexpr double kSoundDeckFlashes[] = {0.5, 1.4, 2.0};
inline constexpr double kSoundDeckFlashSeconds = 0.12;
inline constexpr double kSoundDeckBeepPitch = 2000;
inline constexpr int kSoundDeckClickSlide = 2;
inline constexpr std::uint32_t kSoundDeckBoxColour = 0xFFFF00;
fs::path BuildSoundDeck(const fs::path& folder, const std::string& fileName, bool clickStartedTone = false);
// What a video of that deck shows and sounds, every frame classified whole at `fps`: when each
// slide first fills a third of the frame with its colour (the medium sits in the middle, a 16:9
// page has bars), when the clip flashes (a tenth of the frame white, on the clip's slide only:
// a sound's own box is white too, and only once the clip's own black has shown), when the
// click-started box first shows (a fiftieth of the frame, on its slide), and when each tone and
// beep starts. Empty on failure.
struct SoundDeckRun {
    std::string problem;                             // why nothing could be read
    std::vector<std::optional<double>> firstFrame;   // per slide
    std::optional<double> boxShown;
    std::vector<double> flashes;
    std::vector<std::vector<double>> toneStarts;   // per pitch of kSoundDeckPitches
    std::vector<double> beeps;
    std::vector<std::int16_t> sound;   // mono, 8 kHz
};
SoundDeckRun WatchSoundDeck(const fs::path& video, int fps);

// An office of "the user's": started as a person would (headless, listening on a pipe, its own
// profile), not through our automation server. Ended when the object goes.
class UserOffice {
public:
    explicit UserOffice(const fs::path& profileFolder);
    ~UserOffice() { Stop(); }
    UserOffice(const UserOffice&) = delete;
    UserOffice& operator=(const UserOffice&) = delete;
    pid_t Pid() const { return m_office; }          // its soffice.bin once it listens; 0 on failure
    pid_t Launcher() const { return m_launcher; }   // oosplash, our child
    std::vector<pid_t> All() const;                 // every office process on its profile
    void Stop();

private:
    fs::path m_profile;
    pid_t m_launcher = 0;
    pid_t m_office = 0;
    std::string m_pipeFile;
};

// Office processes (soffice.bin, oosplash) that run and whose command line contains needle.
std::vector<pid_t> OfficeProcessesWith(const std::string& needle);
// Office engines (soffice.bin) that run and descend from this process.
std::vector<pid_t> OfficeProcessesOfThisTest();

// The real-world decks (VELMORA_TEST_DECKS names another folder).
fs::path RealDecks();

}   // namespace testsupport
