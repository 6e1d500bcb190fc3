#pragma once
// The lists' prefix search: the first entry that begins with a text (letter case ignored),
// looking from position 1 onwards and at position 0 last. -1 when none does.
// Thread-safety: user-interface thread only.

#include <string>

class QComboBox;

int FindStringFrom1(const QComboBox* list, const std::string& prefix);
