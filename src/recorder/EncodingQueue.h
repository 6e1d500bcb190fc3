#pragma once
// A short queue between the capture thread and a worker thread of its own that writes the frames
// (conversion, compression, the file): the capture thread's pass then costs a grab and a copy,
// and a large frame's encoding overlaps the next grabs. The frames reach the writer in the order
// and at the positions they were queued; a repeat is passed on as one.
//
// Thread-safety: TakeBuffer, Push, TakeError and Drain on one thread (the capture thread); the
// write function runs on the worker only, one frame at a time. Construction and destruction on
// the capturing thread; the destructor writes what is queued.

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
    // Writes one frame: its buffer (frameBytes), its stream position, and whether it is the
    // same picture as the frame before it. Returns 0 or the error.
    using WriteFrame = std::function<std::int32_t(const std::uint8_t* frame, std::uint32_t position, bool unchanged)>;

    // slots: frame buffers in all (at least 2: the latest picture stays while the next fills).
    // Throws std::bad_alloc when the buffers cannot be had.
    EncodingQueue(std::size_t frameBytes, std::size_t slots, WriteFrame write);
    ~EncodingQueue();
    EncodingQueue(const EncodingQueue&) = delete;
    EncodingQueue& operator=(const EncodingQueue&) = delete;

    // A buffer to fill with the next picture; waits while the worker still needs every other one.
    std::uint8_t* TakeBuffer();
    // Queues the buffer last taken, filled, for `position`.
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

    std::size_t m_frameBytes;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_slots;
    std::vector<int> m_uses;   // queued items per slot (worker's current one included)
    WriteFrame m_write;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    int m_taken = -1;           // the slot TakeBuffer handed out
    int m_latest = -1;          // the slot of the last picture queued
    bool m_busy = false;        // the worker is writing an item
    bool m_stop = false;
    std::int32_t m_error = 0;
    std::thread m_worker;
};
