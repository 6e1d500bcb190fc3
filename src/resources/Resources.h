#pragma once
// Resource numbers of the program: dialog templates, the toolbar and its commands, strings.

namespace resources {

// Dialog templates.
inline constexpr int IDD_PPTCONTAINER_DIALOG = 143;

// Toolbar 148 and its commands.
inline constexpr int IDR_CONTAINER_TOOLBAR = 148;
inline constexpr int ID_BTN_PLAY = 32775;
inline constexpr int ID_BTN_PAUSE = 32776;
inline constexpr int ID_BTN_STOP = 32777;
inline constexpr int ID_BTN_NEXTSLIDE = 32778;
inline constexpr int AFX_IDW_TOOLBAR = 59392;   // the framework's standard toolbar id

// Strings.
inline constexpr int IDS_APP_TITLE = 102;
inline constexpr int IDS_CAPTION_RECORDING = 125;
inline constexpr int IDS_CAPTION_PAUSED = 126;
inline constexpr int IDS_CAPTION_SAVING = 127;
inline constexpr int IDS_MERGE_FAILED = 159;

}  // namespace resources
