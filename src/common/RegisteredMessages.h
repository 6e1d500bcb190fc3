#pragma once
// The program's registered window messages. Each constant holds the number the window system
// gives for its name, registered during static initialisation, before any window exists; the
// same name gives the same number in every process of the desktop session.

// The names, exactly as registered. Code that needs a number during its own static
// initialisation (when the constants below may not be filled yet) registers the name itself:
// platform::RegisterWindowMessage(name) gives the same number.
inline constexpr const char* kSlideShowEndMessageName = "UWM_SLIDESHOWEND-{7DC2B195-6E9A-4b58-BE79-B0E06D933E25}";
inline constexpr const char* kOneInstanceMessageName = "UWM_ONE_INSTANCE-{DF7FCCA5-B019-4ea3-97BD-436833BBB70D}";
inline constexpr const char* kIsSlideShowEndedMessageName =
    "UWM_IS_SLIDESHOW_ENDED-{FC5A9F52-89CD-418e-80AA-87459A67593D}";
inline constexpr const char* kRecorderErrorMessageName = "UWM_RECORDER_ERROR-{0F2930AA-31CC-4401-B135-93D71320AE1E}";
inline constexpr const char* kContinueSlideShowMessageName =
    "UWM_CONTINUESLIDESHOW-{9592E1FC-6242-4d39-A7AA-BB7718FC2FC9}";
inline constexpr const char* kStartRecordingMessageName = "UWM_STARTRECORDING-{2611DB23-F14F-422d-857B-94845C66E0E9}";
inline constexpr const char* kSlideShowLaunchErrorMessageName =
    "UWM_SLIDESHOWLAUNCHERROR-{2E8B67B0-3E79-4711-9B9B-504BA600DE32}";
inline constexpr const char* kShowTaskbarMessageName = "UWM_SHOWTASKBAR-{C3B3BBE6-5C15-464c-B085-029E0368C5CE}";
inline constexpr const char* kShowPptContainerDlgMessageName =
    "UWM_SHOWPPTCONTAINERDLG-{81BA9646-A9A8-46b6-90DB-EB5B0D51A245}";
inline constexpr const char* kDialogEndMessageName = "UWM_DIALOGEND-{35A51347-3874-492c-94C0-4BE325E7BCD7}";
inline constexpr const char* kMergeProgressMessageName = "UWM_MERGE_PROGRESS-{DD77C40B-84E3-4092-9B8B-E5A13EE09A17}";
inline constexpr const char* kConversionEndMessageName = "UWM_CONVERSIONEND-{649A4F6F-D9DA-4267-B005-98F1B57A2832}";

extern const unsigned int UWM_SLIDESHOWEND;
extern const unsigned int UWM_ONE_INSTANCE;
extern const unsigned int UWM_IS_SLIDESHOW_ENDED;
extern const unsigned int UWM_RECORDER_ERROR;
extern const unsigned int UWM_CONTINUESLIDESHOW;
extern const unsigned int UWM_STARTRECORDING;
extern const unsigned int UWM_SLIDESHOWLAUNCHERROR;
extern const unsigned int UWM_SHOWTASKBAR;
extern const unsigned int UWM_SHOWPPTCONTAINERDLG;
extern const unsigned int UWM_DIALOGEND;
extern const unsigned int UWM_MERGE_PROGRESS;
extern const unsigned int UWM_CONVERSIONEND;
