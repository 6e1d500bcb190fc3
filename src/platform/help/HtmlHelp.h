#pragma once
// Help in the manner of HTML Help: "<file>.chm::/<topic>" opens the topic in the program's help
// window (one per process, reused and raised by every call). The window shows the topic's HTML
// with its pictures and follows links inside the same file.
// Thread-safety: user-interface thread only.

#include <string>

class QWidget;

namespace platform::help {

inline constexpr unsigned int HH_DISPLAY_TOPIC = 0;

// Shows the topic that fileAndTopic names ("/path/Velmora.Chm::/Using_Velmora/Screen_2__.htm").
// Returns the help window, or null when the file or the topic cannot be read (nothing is shown;
// the reason goes to the debug output).
QWidget* HtmlHelp(QWidget* caller, const std::string& fileAndTopic, unsigned int command, unsigned long data);

// The help window while it exists (tests look at it), else null.
QWidget* HelpWindow();

// The topic path and the title of the page the help window shows ("" when none).
std::string HelpWindowTopic();
std::string HelpWindowTitle();

}   // namespace platform::help
