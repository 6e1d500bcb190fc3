#pragma once
// Writes the captured frames into the raw capture file as one compressed video stream.
// Used by the capture thread only, from Initialise to ReleaseMemory.

#include "platform/avi/Avi.h"
#include "platform/capture/DibSection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::codec { class CompressedStream; }

class CAviFile {
public:
    CAviFile();
    ~CAviFile();
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // 0 on success, E_FAIL on failure (the writer is then empty again).
    platform::com::HRESULT Initialise(const std::string& path, int width, int height);
    // 0 on success, otherwise the error of the failing step. sameAsLast: the caller knows the
    // bitmap holds the picture of its last call (it grabbed nothing new); the frame is then a
    // repeat without being read, once the last call's frame was written.
    platform::com::HRESULT AppendNewFrame(const platform::DibSection& bitmap, std::uint32_t position,
                                          bool sameAsLast = false);
    // Completes the file and frees the memory; may be called more than once.
    void ReleaseMemory();
    // The file could not take a frame (the disk is full, or failing): nothing more will reach it
    // in this recording. Thread-safe.
    bool WriteFailed() const;

private:
    // The file, its raw stream, the compressed stream over it, the frame buffer (one frame of
    // the size given to Initialise, for the whole recording), the stream header and the
    // compression options.
    struct Impl;
    std::unique_ptr<Impl> m_impl;

    void ReleaseResources();
};
