// The save step: the raw capture (and the sound track, when there is one) become the saved
// recording in the work folder, whose path is stored as key::AVIFileName.

#include "recorder/Recorder.h"

#include "common/RecordingNotices.h"
#include "common/WorkFolder.h"
#include "platform/debug/DebugOutput.h"
#include "platform/disk/FileMove.h"
#include "recorder/MergeVideoAndSoundFile.h"
#include "resources/Resources.h"
#include "resources/StringTable.h"
#include "settings/RegSettings.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace {

// Names tried in all, with sound and without: the saved path and its numbers 1 to 3. Without
// sound the move ends there too, with the same -10, and the raw capture stays in the work folder.
constexpr unsigned long kSaveNames = 4;
// Used when key::AVIFileName names no file (empty, or a path ending in a separator).
constexpr const char* kFallbackFileName = "Recording.avi";

void StoreSavedPath(const std::string& path) {
    CRegSettings settings;
    settings.Write(key::AVIFileName, path);
}

int SaveWithoutSound(const std::string& rawCapture, const std::string& firstPath) {
    platform::OutputDebugString("SAVEAVI --- Audio not present(Without Audio)\n");
    // Never over a file of that name: it is not this recording's.
    unsigned long attempt = 0;
    const NumberedMove moved = MoveToFreeName(rawCapture, firstPath, kSaveNames, [&](const std::string&, int error) {
        platform::OutputDebugStringF("SaveAVI:Unable to create new file, Error No :%d (Without Audio)", error);
        platform::OutputDebugString("SaveAVI : MoveFile Failed (Without Audio)!");
        if (++attempt < kSaveNames)
            platform::OutputDebugStringF("SaveAVI: Retrying with filename %s (Without Audio)",
                                         NumberedName(firstPath, attempt).c_str());
        return true;
    });
    if (moved.path.empty()) return kErrorSavedFileNames;
    StoreSavedPath(moved.path);
    return 0;
}

// The video without its sound under the saved path (never replacing a file there); 0 or the
// errno of the move.
int KeepVideo(const std::string& rawCapture, const std::string& savedPath) {
    return MoveFileNoReplace(rawCapture, savedPath);
}

void DeleteIntermediate(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}

int SaveWithSound(const std::string& rawCapture, const std::string& soundTrack, const std::string& firstPath) {
    platform::OutputDebugString("SAVEAVI --- Audio present\n");
    std::string target = firstPath;
    for (unsigned long attempt = 1;; ++attempt) {
        // A new file only: one that exists is not this recording's to truncate.
        const int error = CreateNewFile(target);
        if (error == 0) break;
        platform::OutputDebugStringF("SaveAVI:Unable to create new file, Error No :%d", error);
        if (attempt >= kSaveNames) return kErrorSavedFileNames;
        target = NumberedName(firstPath, attempt);
        platform::OutputDebugStringF("SaveAVI: Retrying with filename %s\n", target.c_str());
    }
    // The name can be written: it becomes the saved path; the empty file only proved that.
    StoreSavedPath(target);
    unlink(target.c_str());

    platform::OutputDebugString("CRecorder::SaveAVI() Merge_Video_And_Sound_File will start now.\n");
    const int result = Merge_Video_And_Sound_File(rawCapture, soundTrack, target);
    switch (result) {
    case kMergeDone:
        platform::OutputDebugString("CRecorder::SaveAVI( ) result==0\n");
        // The merged recording reaches the disk before the only other copy of it goes.
        SyncToDisk(target);
        DeleteIntermediate(rawCapture);
        DeleteIntermediate(soundTrack);
        return 0;
    case kMergeVideoUnreadable:
        platform::OutputDebugString("CRecorder::SaveAVI() result==1\n");
        DeleteIntermediate(rawCapture);
        DeleteIntermediate(soundTrack);
        return kErrorOpenRawCapture;
    case kMergeVideoNotVideo:
        platform::OutputDebugString("CRecorder::SaveAVI() result==3\n");
        DeleteIntermediate(rawCapture);
        DeleteIntermediate(soundTrack);
        return kErrorNotVideoStream;
    case kMergeSoundUnreadable:
    case kMergeSoundNotSound:
        platform::OutputDebugString("CRecorder::SaveAVI() (result==2) || (result==4)\n");
        if (KeepVideo(rawCapture, target) != 0) {
            platform::OutputDebugString("SaveAVI: File Creation Error. Unable to rename/copy file.");
            return kErrorMoveWithoutSound;
        }
        DeleteIntermediate(soundTrack);
        platform::OutputDebugString("NO SOUND TRACK");
        return 0;
    default: {
        platform::OutputDebugString("CRecorder::SaveAVI() result == 5\n");
        if (KeepVideo(rawCapture, target) != 0) {
            platform::OutputDebugString("SaveAVI : File Creation Error. Unable to rename/copy video file.");
            return kErrorMergeAndMove;
        }
        const std::string keptSound = target + ".wav";
        if (MoveFileNoReplace(soundTrack, keptSound) != 0) {
            platform::OutputDebugString("SaveAVI : File Creation Error. Unable to rename/copy audio file.");
            return kErrorMergeAndMove;
        }
        platform::OutputDebugString(resources::LoadString(resources::IDS_MERGE_FAILED) + target + "\n" + keptSound);
        // A video without its sound is no plain success: the user learns where the sound is.
        NoteSoundKeptApart(keptSound);
        return 0;
    }
    }
}

}   // namespace

int CRecorder::SaveAVI() {
    platform::OutputDebugString("SAVEAVI --- Started\n");
    CRegSettings settings;
    const std::string aviFileName = settings.Read(key::AVIFileName);
    std::string fileName = FileNamePart(aviFileName);
    if (fileName.empty() || fileName == "." || fileName == "..") fileName = kFallbackFileName;
    const std::string firstPath = WorkFolderFile(aviFileName, fileName);
    if (firstPath.empty()) return kErrorSavedFileNames;

    // Without a recorded track an unattended run may still have given one (the deck's sounds).
    if (!g_recording.AudioMode.load() && !m_bSoundTrackGiven) return SaveWithoutSound(m_strVideoPath, firstPath);
    return SaveWithSound(m_strVideoPath, m_strAudioPath, firstPath);
}
