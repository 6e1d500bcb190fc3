#pragma once
// The topic of each wizard page in the help file.

inline constexpr const char* kHelpTopicWelcome = "::/Using_Velmora/Screen_1__Welcome_Screen.htm";
inline constexpr const char* kHelpTopicFileProperties = "::/Using_Velmora/Screen_2__.htm";
inline constexpr const char* kHelpTopicAVSettings = "::/Using_Velmora/Screen_3_.htm";
inline constexpr const char* kHelpTopicCaptureMode = "::/Using_Velmora/Screen_4_.htm";
inline constexpr const char* kHelpTopicFinish = "::/Using_Velmora/Screen_5_.htm";
