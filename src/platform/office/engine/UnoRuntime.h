#pragma once
// The UNO side of this process: the local component context (bootstrapped once), text
// conversion, and the translation of UNO failures into OfficeError.
// Thread-safety: any thread.

#include "platform/office/OfficeError.h"

#include <com/sun/star/uno/Exception.hpp>
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <rtl/ustring.hxx>

#include <string>
#include <string_view>

namespace css = ::com::sun::star;

namespace platform::office::lo {

// Throws OfficeError when the UNO runtime cannot be bootstrapped.
css::uno::Reference<css::uno::XComponentContext> LocalContext();

std::string ToUtf8(const rtl::OUString& text);
rtl::OUString FromUtf8(std::string_view text);

// file:// URL of a local path (made absolute).
rtl::OUString FileUrl(const std::string& path);

// Inside a catch block: rethrows the current exception as OfficeError (OfficeGoneError when the
// office or the connection to it has gone), its text prefixed with what was being done.
[[noreturn]] void RethrowAsOfficeError(const std::string& doing);

}   // namespace platform::office::lo
