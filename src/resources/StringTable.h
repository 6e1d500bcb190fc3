#pragma once
// The string table: texts addressed by number.
// Thread-safety: read-only data; any thread.

#include <string>

namespace resources {

// The text of string id, or "" when the table has no such string.
std::string LoadString(int id);

}   // namespace resources
