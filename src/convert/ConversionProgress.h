#pragma once
// How far the encoder has come, from its "-progress" report lines, and the message that carries
// it to the progress dialog.
//
// Thread-safety: ConversionProgressMessage may be called from any thread; a parser belongs to
// one thread.

#include <cstdint>
#include <optional>
#include <string_view>

// Posted by the conversion worker to g_hWaitDlg: wParam the share done in thousandths (0 to 1000).
// A message of the conversion only; the program's twelve registered messages stay as they are.
unsigned int ConversionProgressMessage();

// Reads the encoder's "key=value" report lines against the length of the recording.
class CConversionProgressParser {
public:
    explicit CConversionProgressParser(std::int64_t lengthMicroseconds) : m_nLength(lengthMicroseconds) {}

    // The share done in thousandths after this line, when the line tells one; nothing when it
    // tells nothing new (other keys, "N/A", or an unknown length).
    std::optional<int> OnLine(std::string_view line);

private:
    std::int64_t m_nLength;
    int m_nLast = -1;
};
