#include "platform/office/engine/UnoRuntime.h"

#include "platform/debug/DebugOutput.h"
#include "platform/office/OfficeOptions.h"

#include <com/sun/star/lang/DisposedException.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/textenc.h>

#include <cstdlib>
#include <exception>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace platform::office::lo {

css::uno::Reference<css::uno::XComponentContext> LocalContext() {
    static std::mutex mutex;
    static css::uno::Reference<css::uno::XComponentContext> context;
    std::lock_guard lock(mutex);
    if (context.is()) return context;
    // Without it the runtime cannot find its own type libraries and the process dies silently
    // once a connection is up.
    std::string fundamental = "vnd.sun.star.pathname:" + GetOfficeOptions().programDir + "/fundamentalrc";
    setenv("URE_BOOTSTRAP", fundamental.c_str(), 0);
    try {
        context = cppu::defaultBootstrap_InitialComponentContext();
    } catch (const css::uno::Exception& e) {
        throw OfficeError("cannot start the UNO runtime: " + ToUtf8(e.Message));
    } catch (const std::exception& e) {
        throw OfficeError(std::string("cannot start the UNO runtime: ") + e.what());
    }
    if (!context.is()) throw OfficeError("cannot start the UNO runtime");
    return context;
}

std::string ToUtf8(const rtl::OUString& text) {
    rtl::OString bytes = rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), bytes.getLength());
}

rtl::OUString FromUtf8(std::string_view text) {
    return rtl::OUString(text.data(), sal_Int32(text.size()), RTL_TEXTENCODING_UTF8);
}

rtl::OUString FileUrl(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // From the bytes of the name, each one that needs it %-escaped: a name that is not UTF-8
    // (a Latin-1 "caf\xe9.pptx") still names its own file, where a detour through text would
    // have replaced the byte.
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : ec ? path : absolute.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return rtl::OUString::createFromAscii(url.c_str());
}

void RethrowAsOfficeError(const std::string& doing) {
    try {
        throw;
    } catch (const OfficeError&) {
        throw;
    } catch (const css::lang::DisposedException& e) {
        throw OfficeGoneError(doing + ": the office has gone (" + ToUtf8(e.Message) + ")");
    } catch (const css::uno::Exception& e) {
        std::string text = ToUtf8(e.Message);
        // A call on a connection that broke meanwhile.
        if (text.find("bridge disposed") != std::string::npos || text.find("Binary URP bridge") != std::string::npos)
            throw OfficeGoneError(doing + ": the office has gone (" + text + ")");
        throw OfficeError(doing + ": " + (text.empty() ? std::string("the office refused") : text));
    } catch (const std::exception& e) {
        throw OfficeError(doing + ": " + e.what());
    } catch (...) {
        throw OfficeError(doing + ": unknown failure");
    }
}

}   // namespace platform::office::lo
