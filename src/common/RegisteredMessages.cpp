#include "common/RegisteredMessages.h"

#include "platform/window/Messages.h"

// Filled during static initialisation, before any window exists. RegisterWindowMessage keeps
// its state in function-local statics, so it works whatever order the modules start in.
const unsigned int UWM_SLIDESHOWEND = platform::RegisterWindowMessage(kSlideShowEndMessageName);
const unsigned int UWM_ONE_INSTANCE = platform::RegisterWindowMessage(kOneInstanceMessageName);
const unsigned int UWM_IS_SLIDESHOW_ENDED = platform::RegisterWindowMessage(kIsSlideShowEndedMessageName);
const unsigned int UWM_RECORDER_ERROR = platform::RegisterWindowMessage(kRecorderErrorMessageName);
const unsigned int UWM_CONTINUESLIDESHOW = platform::RegisterWindowMessage(kContinueSlideShowMessageName);
const unsigned int UWM_STARTRECORDING = platform::RegisterWindowMessage(kStartRecordingMessageName);
const unsigned int UWM_SLIDESHOWLAUNCHERROR = platform::RegisterWindowMessage(kSlideShowLaunchErrorMessageName);
const unsigned int UWM_SHOWTASKBAR = platform::RegisterWindowMessage(kShowTaskbarMessageName);
const unsigned int UWM_SHOWPPTCONTAINERDLG = platform::RegisterWindowMessage(kShowPptContainerDlgMessageName);
const unsigned int UWM_DIALOGEND = platform::RegisterWindowMessage(kDialogEndMessageName);
const unsigned int UWM_MERGE_PROGRESS = platform::RegisterWindowMessage(kMergeProgressMessageName);
const unsigned int UWM_CONVERSIONEND = platform::RegisterWindowMessage(kConversionEndMessageName);
