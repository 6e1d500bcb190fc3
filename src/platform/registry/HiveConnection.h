#pragma once
// This thread's connection to the hive file, and the transactions every key operation runs in.
//
// The connection is cached per thread and opened again when the hive path changes
// ($VELMORA_REGISTRY) or when the path now names another file than the one opened (moved
// aside, deleted, replaced). Writes are committed with synchronous=FULL before they return.
// Thread-safety: each thread uses only its own connection; call from any thread.

#include <functional>

struct sqlite3;

namespace platform::registry::detail {

enum class Access { Read, Write };

enum class Outcome {
    Done,       // work returned true and its transaction was committed
    Declined,   // work returned false: rolled back (nothing found, nothing to do)
    Failed,     // the hive could not be used; a debug line says why
};

// Runs work inside one transaction (writes take the hive's write lock at once, so two writers
// never dead-end on an upgrade). SqlError thrown by work is handled here: while another
// connection holds the hive, work runs again after a pause (up to a generous time-out); when
// the file turns out damaged it is moved aside, a fresh hive is started and work runs once more.
Outcome InTransaction(Access access, const std::function<bool(sqlite3* db)>& work);

}   // namespace platform::registry::detail
