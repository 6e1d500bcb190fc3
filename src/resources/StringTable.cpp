#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace resources {
namespace {

struct Entry {
    int id;
    const char* text;
};

// Sorted by id.
constexpr Entry kStrings[] = {
    {102, "Velmora"},
    {103, "Welcome to Velmora Wizard"},
    {104, "This wizard guides you through the process of converting a PowerPoint presentation into the video file."},
    {105, "Click Next to Continue or Cancel to exit this wizard."},
    {106, "Velmora, Version " VELMORA_VERSION "\nCopyright (C) Quillstane Software. All rights reserved."},
    {107, "File Properties"},
    {108, "Select the input file and specify the location of the output file."},
    {109, "Audio and Video Settings"},
    {110, "Configure the audio and video settings for the output file."},
    {111, "Capture Mode Settings"},
    {112, "Configure the way you want the slides to advance during the presentation capture process."},
    {113, "Velmora Wizard - Configuration Complete."},
    {114, "You have finished configuring the settings for converting a PowerPoint presentation to a Video file."},
    {115, "Input File"},
    {116, "Click Browse to select the PowerPoint presentation that you want to convert. "},
    {117, "Output Folder"},
    {118, "Click Browse to select a folder for the output video file."},
    {119, "Video Settings"},
    {120, "Audio Settings"},
    {125, "Recording...Press ESC key to finish."},
    {126, "Recording paused..."},
    {127, "Please wait while we save the video file..."},
    {159,
     "Ostrevel is unable to merge the video with audio files. Your video and audio files are saved separately as "},
    // The progress dialog after a recording.
    {201, "Velmora - Conversion in progress..."},
    {202, "Compressing video data..."},
    {203, "Converting to selected format..."},
    {204, "Converting to "},
    {205, " format..."},
    {206, "(this may take a while)"},
    {207,
     "Velmora is finished with converting PowerPoint presentation to selected format. The output video file is saved as:"},
    {208, "&Open Folder"},
    {209, "&Finish"},
    {210, "File Creation Error: Unable to create the file."},
    {211, "File Creation Error : Unable to create output AVI file"},
    {212,
     "Unable to write the recording to the disk any more: the disk may be full. The recording was stopped; what was recorded up to then is saved."},
    {213,
     "Velmora cannot start: the file that lets only one copy of Velmora run cannot be used. It may belong to another user, or no folder of your own could be made for it:\n"},
    // Tool tips of toolbar 148, under the command ids.
    {32775, "Play"},
    {32776, "Pause"},
    {32777, "Stop"},
    {32778, "Next slide"},
};

static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

}   // namespace

std::string LoadString(int id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const Entry& e, int value) { return e.id < value; });
    if (it == std::end(kStrings) || it->id != id) return {};
    return it->text;
}

}   // namespace resources
