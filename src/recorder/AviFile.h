#pragma once
// Writes the captured frames into the raw capture file as one compressed video stream.
// Used by the capture thread only, from Initialise to ReleaseMemory.

#include "platform/avi/Avi.h"
#include "platform/capture/DibSection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::codec {
class CompressedStream;
}

class CAviFile {
public:
    // Where frames are converted, compressed and written: on the calling thread, or behind a
    // short queue on a worker of the writer's own (EncodingQueue.h). Automatic queues frames
    // larger than 1920x1080, which the capture thread cannot grab, convert and compress within
    // one interval; smaller ones are written directly. The file is the same either way.
    enum class Encoding { Automatic, Direct, Queued };

    CAviFile();
    ~CAviFile();
    CAviFile(const CAviFile&) = delete;
    CAviFile& operator=(const CAviFile&) = delete;

    // 0 on success, E_FAIL on failure (the writer is then empty again).
    platform::com::HRESULT Initialise(const std::string& path, int width, int height,
                                      Encoding encoding = Encoding::Automatic);
    // 0 on success, otherwise the error of the failing step. sameAsLast: the caller knows the
    // bitmap holds the picture of its last call (it grabbed nothing new); the frame is then a
    // repeat without being read, once the last call's frame was written. When queued, the
    // result is that of the hand-over, or the error of an earlier frame's write.
    platform::com::HRESULT AppendNewFrame(const platform::DibSection& bitmap, std::uint32_t position,
                                          bool sameAsLast = false);
    // The bitmap to grab the next picture into: `own` when frames are written directly; when
    // queued, one of the queue's (waits while the worker needs all of them), so that the
    // picture is queued without a copy. Hand it to AppendNewFrame before asking again.
    platform::DibSection& BitmapToFill(platform::DibSection& own);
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
    bool MakeQueue(const platform::avi::BITMAPINFOHEADER& header);
    platform::com::HRESULT AppendQueued(const platform::DibSection& bitmap,
                                        const platform::avi::BITMAPINFOHEADER& header, std::uint32_t position,
                                        bool sameAsLast);
};
