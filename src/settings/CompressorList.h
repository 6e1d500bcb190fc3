#pragma once
// The installed video compressors that can compress frames of the stored output size: the
// settings page lists their descriptions, the AVI writer finds the chosen one's handler code.
//
// Thread-safety: built and released on the user-interface thread while no recording runs; the
// recording side only reads it afterwards (its thread is started after the build).

#include "platform/codec/InstalledCompressors.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kCompressorListCapacity = 30;

struct CompressorTable {
    platform::codec::ICINFO records[kCompressorListCapacity] = {};
    int count = 0;   // records 0 .. count - 1 are the accepted compressors, in order
};

// Null until the first build.
extern std::unique_ptr<CompressorTable> CompressorList;

// Builds CompressorList anew from the compressors of this machine and yields the accepted
// descriptions in record order.
std::vector<std::string> BuildCompressorList();
// The same over another catalogue (tests put their own compressors here).
std::vector<std::string> BuildCompressorList(const platform::codec::CompressorCatalogue& catalogue);

// Releases the table (the settings page does, when it goes).
void ReleaseCompressorList();

// Description comparisons of the list and its readers: letter case is ignored.
bool DescriptionEquals(std::string_view a, std::string_view b);
bool DescriptionBeginsWith(std::string_view text, std::string_view prefix);
