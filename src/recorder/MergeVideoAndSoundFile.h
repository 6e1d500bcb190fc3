#pragma once
// Merging the raw capture and the sound track into one AVI file: the first video stream and
// the first sound stream, copied as they are (no recompression) with the sound interleaved
// every 100 ms of video, progress sent to the progress dialog.
//
// Thread-safety: runs on the capture thread; MergeProgressCallback sends to the progress
// dialog and waits, so the dialog's thread must keep its message loop running meanwhile.

#include <string>

// Results of Merge_Video_And_Sound_File.
enum MergeResult : int {
    kMergeDone = 0,
    kMergeVideoUnreadable = 1,   // the video file or its video stream cannot be opened
    kMergeSoundUnreadable = 2,   // the sound file or its sound stream cannot be opened
    kMergeVideoNotVideo = 3,     // the video side's stream is not a video stream
    kMergeSoundNotSound = 4,     // the sound side's stream is not a sound stream
    kMergeWriteFailed = 5,       // writing the merged file failed (nothing is left of it)
};

int Merge_Video_And_Sound_File(const std::string& videoPath, const std::string& soundPath,
                               const std::string& outputPath);

// Sends UWM_MERGE_PROGRESS (wParam percent 0 to 100, lParam 0) to g_hWaitDlg and waits until it
// has been handled. Returns 0: the merge never cancels.
int MergeProgressCallback(int percent);

// Interleave value for a frame rate: the frames in 100 ms, rounded down, at least 1.
unsigned int MergeInterleaveEvery(int framesPerSecond);
