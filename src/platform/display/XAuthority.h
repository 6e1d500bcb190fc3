#pragma once
// The cookie of a private X display: a file in the Xauthority layout holding one
// MIT-MAGIC-COOKIE-1 entry for any host and display number (the server's number is known only
// once it runs), so that the server (-auth) lets in only clients that read this file
// (XAUTHORITY). The file goes in a folder that is ours alone.
//
// Thread-safety: any thread.

#include <string>

namespace platform {

// Writes a fresh random cookie to path (created new, 0600, never through a link); "" or why not.
std::string WriteXAuthority(const std::string& path);

}   // namespace platform
