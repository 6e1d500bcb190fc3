#pragma once
// The deck's own sounds in its video. Each slide's media (narration, sounds, the sound of its
// clips) is copied out of the office's reach as soon as the show is set up, placed at the moment
// the recorder saw its slide appear, or the click step that starts it (up to the next slide's
// moment, when the office stops it), and mixed by ffmpeg, with what a sound device recorded,
// into the track the merge takes. The office's own playback starts a slide's sound some tenths
// of a second before the slide reaches the screen; placed here, it starts with the slide's first
// frame.
//
// Thread-safety: AddSlideMedia, SlideShown and ClickStepShown on the main thread, MakeTrack on
// the capture thread after the recording ended; one lock keeps them apart.

#include "common/UnattendedRun.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmorabatch {

// A medium to play from `start` to at most `end` seconds into the video.
struct SoundPlacement {
    double start = 0;
    double end = 0;
    std::filesystem::path file;
    bool loops = false;
    bool picture = false;   // a clip: its sound starts when its picture does
    int clickStep = 0;      // started by this click step of its slide (1-based); 0: with the slide
};

// A moment the recorder saw: a slide (1-based) coming on screen, or one of its click steps
// (1-based; 0 is the slide itself).
struct ShownMoment {
    int slide = 0;
    double seconds = 0;
    int step = 0;
};

// What plays when: each slide's media from every moment its slide came on (or, for media a click
// step starts, from that step's moment while the slide was shown) to the slide's next moment
// (the last to `end`); media whose step never came are left out. A step belongs to the latest
// showing of its slide that began before it. Moments out of order are taken in the order given.
std::vector<SoundPlacement> PlaceSlideMedia(const std::map<int, std::vector<SoundPlacement>>& mediaBySlide,
                                            const std::vector<ShownMoment>& moments, double end);

// The PCM format of the track.
struct TrackFormat {
    int sampleRate = 44100;
    int channels = 2;
    int bits = 16;
};

// ffmpeg's arguments (after its own "-y" and log options) that mix `recorded` (may be empty)
// and the placements into a WAV file of exactly `seconds` at `format`. Sounds add up as they
// are; no input is scaled down.
std::vector<std::string> MixArguments(const std::filesystem::path& recorded,
                                      const std::vector<SoundPlacement>& placements, double seconds,
                                      const TrackFormat& format, const std::filesystem::path& output);

class DeckSoundMix {
public:
    // Copies go into a private folder made under `workFolder`; linked media from the deck's
    // folder may belong to someone else, the office's copies must be ours.
    DeckSoundMix(const std::filesystem::path& workFolder, const std::filesystem::path& deckFolder, TrackFormat format,
                 double pictureRate);
    ~DeckSoundMix();
    DeckSoundMix(const DeckSoundMix&) = delete;
    DeckSoundMix& operator=(const DeckSoundMix&) = delete;

    void AddSlideMedia(int slide, const std::vector<SlideMedium>& media);
    void SlideShown(int slide, double seconds);
    void ClickStepShown(int slide, int step, double seconds);
    // The track to merge (see UnattendedRun::makeSoundTrack): the recorded one when there is
    // nothing to mix or the mix failed. A clip's sound starts where the raw capture shows its
    // picture begin.
    std::string MakeTrack(const std::string& recorded, const std::string& rawCapture, double pictureSeconds);

    // What went wrong on the way (media left out, a mix that failed), for the run's report.
    std::vector<std::string> Problems() const;

private:
    mutable std::mutex m_lock;
    std::filesystem::path m_folder;
    std::filesystem::path m_deckFolder;
    TrackFormat m_format;
    double m_pictureRate;
    std::map<int, std::vector<SoundPlacement>> m_media;
    std::vector<ShownMoment> m_moments;
    std::vector<std::string> m_problems;
    int m_copies = 0;
};

}   // namespace velmorabatch
