#pragma once
// Resource numbers of the program: dialog templates, the toolbar and its commands, strings.

namespace resources {

// Dialog templates.
inline constexpr int IDD_PPTCONTAINER_DIALOG = 143;
inline constexpr int IDD_WAIT_DIALOG = 148;   // the progress dialog after a recording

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
// The progress dialog (template 148).
inline constexpr int IDS_WAIT_CAPTION_CONVERTING = 201;
inline constexpr int IDS_WAIT_COMPRESSING = 202;
inline constexpr int IDS_WAIT_CONVERTING_SELECTED = 203;
inline constexpr int IDS_WAIT_CONVERTING_TO = 204;
inline constexpr int IDS_WAIT_FORMAT = 205;
inline constexpr int IDS_WAIT_MAY_TAKE_A_WHILE = 206;
inline constexpr int IDS_WAIT_FINISHED = 207;
inline constexpr int IDS_WAIT_OPEN_FOLDER = 208;
inline constexpr int IDS_WAIT_FINISH = 209;
inline constexpr int IDS_WAIT_FILE_CREATION_ERROR = 210;
inline constexpr int IDS_WAIT_AVI_MOVE_ERROR = 211;

}  // namespace resources
