#pragma once
// What a program that drives the recording chain without anyone at the desk (velmora-batch)
// asks of it. The desktop program sets none of it, and nothing changes there.
//
// Thread-safety: installed once on the main thread before the container opens and left in
// place until the process ends; the callbacks are called on the main thread unless they say.

#include <functional>
#include <string>
#include <vector>

// A sound or clip on a slide, as a local file the run may read while the show runs.
struct SlideMedium {
    std::string path;
    bool loops = false;   // played over and over while its slide is shown
    int clickStep = 0;    // started by the effects of this click step (1-based); 0: with its slide
};

struct UnattendedRun {
    // Render, not real time: still stretches are skipped (RenderSchedule.h); false for a run
    // that records live sound.
    bool renderMode = false;
    // In the "own timings" mode, the seconds a slide without a timing of its own stays; 0: it
    // waits for a person, as on the desk.
    int untimedSlideSeconds = 0;
    // The show's slide count and its length in seconds (the sum of its slides' times, click
    // steps included; 0 where a slide waits or the slides advance by hand), once the show is set up.
    std::function<void(int slides, double seconds)> onShowPrepared;
    // Each slide's speaker notes, once the show is set up; set only when they are wanted.
    std::function<void(int slide, const std::string& notes)> onSlideNotes;
    // Each slide's media, once the show is set up; set only when they are wanted. Files of the
    // office's own (embedded media) go when the show ends.
    std::function<void(int slide, const std::vector<SlideMedium>& media)> onSlideMedia;
    // A slide came on screen: its 1-based index and the recording's unpaused time then.
    std::function<void(int slide, double recordedSeconds)> onSlideShown;
    // A click step of a slide began (both 1-based), at the recording's unpaused time.
    std::function<void(int slide, int step, double recordedSeconds)> onClickStepShown;
    // What the recording leaves out though a video comes of it (said once, before the show).
    std::function<void(const std::string& text)> onNotice;
    // The capture loop has ended (on the capture thread): frames it stored, of the positions.
    std::function<void(long filled, long positions)> onRecordingEnded;
    // Of those positions, the ones a render stored without waiting for them (on the capture
    // thread, before onRecordingEnded); only when rendering.
    std::function<void(long skipped)> onPositionsSkipped;
    // The encoder's arguments, its program's name first, that make `output` from the saved
    // recording `input` in place of the format's own line; empty keeps the format's line. Called
    // on the conversion's thread.
    std::function<std::vector<std::string>(const std::string& input, const std::string& output)> encoderArguments;
    // On the capture thread, once sound capture has stopped and the raw capture is closed, before
    // the merge: the sound track the merge is to take, given the one recorded ("" when none was),
    // the raw capture and the picture's length in seconds; "" for none. Whatever it makes in
    // place of the recorded track is its own to tidy.
    std::function<std::string(const std::string& recordedTrack, const std::string& rawCapture, double pictureSeconds)>
        makeSoundTrack;
    // The conversion's share done, 0 to 100.
    std::function<void(int percent)> onConversionProgress;
    // What a person would have read in the progress dialog's end state when no video came of it.
    // The dialog then closes by itself, as its Finish would.
    std::function<void(const std::string& text)> onWarning;
};

// Null in the desktop program.
const UnattendedRun* CurrentUnattendedRun();
void InstallUnattendedRun(const UnattendedRun* run);
