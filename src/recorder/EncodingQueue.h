#pragma once
// A short queue between the capture thread and a worker thread of its own that writes the frames
// (conversion, compression, the file): the capture thread grabs straight into one of the queue's
// bitmaps, so that its pass costs the grab alone, and a large frame's encoding overlaps the next
// grabs. The frames reach the writer in the order and at the positions they were queued; a
// repeat is passed on as one.
//
// Thread-safety: TakeBitmap, Push, PushRepeat, TakeError and Drain on one thread (the capture
// thread); the write function runs on the worker only, one frame at a time. The destructor
// writes what is queued.

#include "platform/capture/DibSection.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class EncodingQueue {
public:
    // Writes one frame: its picture, its stream position, and whether it is the same picture as
    // the frame before it. Returns 0 or the error.
    using WriteFrame =
        std::function<std::int32_t(const platform::DibSection& frame, std::uint32_t position, bool unchanged)>;

    // slots: bitmaps of width x height in all (at least 2: the latest picture stays while the
    // next fills). Throws std::bad_alloc when they cannot be had.
    EncodingQueue(int width, int height, std::size_t slots, WriteFrame write);
    ~EncodingQueue();
    EncodingQueue(const EncodingQueue&) = delete;
    EncodingQueue& operator=(const EncodingQueue&) = delete;

    // A bitmap to fill with the next picture; waits while the worker still needs every other
    // one. The same one again until it is pushed.
    platform::DibSection& TakeBitmap();
    // Whether bitmap is the one TakeBitmap handed out.
    bool IsTaken(const platform::DibSection& bitmap);
    // Queues the bitmap last taken, filled, for `position`.
    void Push(std::uint32_t position);
    // Queues a repeat of the last picture queued at `position`; false when there is none yet.
    bool PushRepeat(std::uint32_t position);
    // The first write error not yet taken (0: none).
    std::int32_t TakeError();
    // Returns when every queued frame has been written.
    void Drain();

private:
    struct Item {
        int slot;
        std::uint32_t position;
        bool unchanged;
    };
    void Run();

    std::vector<std::unique_ptr<platform::DibSection>> m_slots;
    std::vector<int> m_uses;   // queued items per slot (worker's current one included)
    WriteFrame m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    int m_taken = -1;      // the slot TakeBuffer handed out
    int m_latest = -1;     // the slot of the last picture queued
    bool m_busy = false;   // the worker is writing an item
    bool m_stop = false;
    std::int32_t m_error = 0;
    std::thread m_worker;
};
