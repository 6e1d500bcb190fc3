#pragma once
// A compressing stream laid over a raw AVI video stream, in the manner of
// AVIMakeCompressedStream: the caller sets the uncompressed format (32-bit BI_RGB) and writes
// uncompressed frames at stream positions; each is converted (libyuv), compressed by the
// compressor of the options' handler code (0: the default compressor) and written to the raw
// stream at the same position, flagged as a key frame when it is one. The raw stream's format
// becomes the compressor's (its FourCC, plus the codec's extra data).
//
// A frame equal to the previous one is written as a repeat: an empty chunk, which readers show
// as the previous frame. Positions only move forward; skipped positions stay empty. When the
// stream goes (before its file is closed) and the recording ended in repeats, its last position
// gets the last picture again, so that the still end keeps its length in every reader. During a
// long still, the picture is stored again at least once a second (the stream's rate in
// positions), so that a file that is never closed (the program killed) loses at most its last
// second.
//
// A caller that knows a frame is unchanged (it kept the previous one anyway) says so with
// kWriteUnchanged in Write's flags: the repeat then costs no conversion and no comparison. The
// stream trusts it only when the previous frame was written.
//
// Allocation: everything is set up by MakeCompressedStream and the first SetFormat; writing a
// frame allocates nothing of ours (libavcodec keeps its own small packet bookkeeping).
//
// Thread-safety: one thread per stream.

#include "platform/avi/Avi.h"

#include <memory>

namespace platform::codec {

// Write flag: this frame equals the one of the caller's last successful Write.
constexpr std::uint32_t kWriteUnchanged = 0x40000000;

// 0; AVIERR_NOCOMPRESSOR when no compressor has the handler code; AVIERR_UNSUPPORTED when the raw
// stream is not video or the compressor refuses its frame size; AVIERR_BADPARAM for a stream
// without a frame rate; AVIERR_MEMORY.
avi::HRESULT MakeCompressedStream(std::shared_ptr<avi::Stream> raw, const avi::AVICOMPRESSOPTIONS& options,
                                  std::shared_ptr<avi::Stream>& compressed);

}   // namespace platform::codec
