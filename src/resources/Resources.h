#pragma once
// Resource numbers of the program: dialog templates and their controls, bitmaps and icons, the
// toolbar and its commands, strings.

namespace resources {

// Dialog templates.
inline constexpr int IDD_WELCOME_PAGE = 129;
inline constexpr int IDD_FILEPROP_PAGE = 132;
inline constexpr int IDD_AVSETTING_PAGE = 133;
inline constexpr int IDD_PPTSETTING_PAGE = 134;
inline constexpr int IDD_FINISH_PAGE = 135;
inline constexpr int IDD_PPTCONTAINER_DIALOG = 143;
inline constexpr int IDD_WAIT_DIALOG = 148;   // the progress dialog after a recording

// Bitmaps and icons.
inline constexpr int IDB_WATERMARK = 130;      // 533 by 311, exterior wizard pages
inline constexpr int IDB_HEADER = 151;         // 49 by 49, header band of interior pages
inline constexpr int IDI_RESULT = 137;         // result icon of the progress dialog
inline constexpr int IDI_CAPTURE_MODE = 140;   // heading of the Capture Mode page

// Controls of the wizard's dialog templates (one number may serve on several pages).
inline constexpr int IDC_STATIC = -1;
inline constexpr int IDC_TEXT_TITLE = 1000;
inline constexpr int IDC_TEXT_1 = 1001;
inline constexpr int IDC_TEXT_2 = 1002;
inline constexpr int IDC_TEXT_VERSION = 1003;
inline constexpr int IDC_EDIT_PPTFILE = 1004;
inline constexpr int IDC_EDIT_OUTFOLDER = 1005;
inline constexpr int IDC_BROWSE_PPTFILE = 1006;
inline constexpr int IDC_BROWSE_OUTFOLDER = 1007;
inline constexpr int IDC_HEADING_1 = 1008;
inline constexpr int IDC_HEADING_1_TEXT = 1009;
inline constexpr int IDC_HEADING_2 = 1010;
inline constexpr int IDC_HEADING_2_TEXT = 1011;
inline constexpr int IDC_COMBO_SECONDS = 1012;
inline constexpr int IDC_COMBO_FRAMERATE = 1013;
inline constexpr int IDC_COMBO_RESOLUTION = 1014;
inline constexpr int IDC_RADIO_EXISTING = 1015;
inline constexpr int IDC_RADIO_MANUAL = 1016;        // Capture Mode page
inline constexpr int IDC_COMBO_SOUNDDEVICE = 1016;   // Audio and Video Settings page
inline constexpr int IDC_COMBO_AUDIOPROPS = 1018;
inline constexpr int IDC_COMBO_FORMAT = 1020;
inline constexpr int IDC_CHECK_SOUND = 1021;
inline constexpr int IDC_COMBO_CODEC = 1022;
inline constexpr int IDC_RADIO_AUTO = 1028;
inline constexpr int IDC_EDIT_WIDTH = 1030;
inline constexpr int IDC_EDIT_HEIGHT = 1031;
inline constexpr int IDC_STATIC_X = 1032;
inline constexpr int IDC_RADIO_SPEAKER = 1033;
inline constexpr int IDC_RADIO_MICROPHONE = 1034;
inline constexpr int IDC_CHECK_AUTORECORD = 1035;
inline constexpr int IDC_STATIC_NODEVICE = 1036;
inline constexpr int IDC_CHECK_MOUSE = 1037;
inline constexpr int IDC_STATIC_CODEC = 1061;
inline constexpr int IDC_COMBO_QUALITY = 1062;
inline constexpr int IDC_FINISH_NOTE = 1065;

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
inline constexpr int IDS_WAIT_RECORDING_STOPPED_WRITE_FAILED = 212;
inline constexpr int IDS_INSTANCE_LOCK_UNUSABLE = 213;

}   // namespace resources
