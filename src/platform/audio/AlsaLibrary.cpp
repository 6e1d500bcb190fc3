#include "platform/audio/AlsaLibrary.h"

#include "platform/debug/DebugOutput.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform::audio {

namespace {

void ToDebugOutput(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message = "ALSA: ";
    message += text;
    if (error) {
        message += ": ";
        message += snd_strerror(error);
    }
    message += "\n";
    OutputDebugString(message);
}

}   // namespace

void InstallAlsaErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&ToDebugOutput); });
}

}   // namespace platform::audio
