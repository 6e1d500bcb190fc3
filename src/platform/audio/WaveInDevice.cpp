// Open wave-input devices: an ALSA capture PCM read by a thread of its own into the queued
// buffers, and a second thread that hands the notifications to the callback.
//
// Every ALSA call on an open PCM runs on its reader thread (ALSA handles are not safe to share
// between threads); the other functions pass it commands and wait for them to be done. The
// reader fills a buffer under the device's lock, so a reset never returns a buffer that is
// being written to.

#include "platform/audio/WaveIn.h"

#include "platform/audio/AlsaLibrary.h"
#include "platform/audio/WaveInDevices.h"
#include "platform/debug/DebugOutput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

// How much sound ALSA keeps for us while no buffer is queued, and how often it wakes us.
constexpr unsigned kAlsaBufferMicroseconds = 500000;
constexpr unsigned kAlsaPeriodMicroseconds = 5000;
constexpr int kReadRetryMilliseconds = 10;

enum class Command { None, Start, Stop, Reset, Quit };

struct Notification {
    std::uint32_t message;
    std::uintptr_t param1;
};

struct OpenDevice {
    HWAVEIN handle = nullptr;
    WaveInProc proc = nullptr;
    std::uintptr_t instance = 0;
    snd_pcm_t* pcm = nullptr;
    unsigned blockAlign = 1;
    int wakeFd = -1;

    std::mutex lock;                   // guards everything below
    std::condition_variable changed;   // commands done, notifications queued
    bool closing = false;              // WaveInClose has begun: every other call fails
    bool running = false;              // started and not stopped
    std::deque<WAVEHDR*> queue;        // buffers the device holds, in order

    std::mutex commandLock;   // one command at a time
    Command command = Command::None;
    MMRESULT commandResult = MMSYSERR_NOERROR;

    std::deque<Notification> notifications;
    bool notificationsEnd = false;   // WIM_CLOSE is queued; the notifier ends after it

    std::thread reader;
    std::thread notifier;

    ~OpenDevice() {
        if (wakeFd >= 0) close(wakeFd);
    }
};

// Open devices by handle number. Never destroyed: a device left open at exit keeps its
// threads, which must not meet destroyed statics.
struct Registry {
    std::mutex lock;
    std::map<std::uintptr_t, std::shared_ptr<OpenDevice>> devices;
    std::uintptr_t next = 1;
};

Registry& Devices() {
    static Registry* registry = new Registry;
    return *registry;
}

std::shared_ptr<OpenDevice> Find(HWAVEIN handle) {
    Registry& registry = Devices();
    std::lock_guard guard(registry.lock);
    const auto it = registry.devices.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == registry.devices.end() ? nullptr : it->second;
}

void Wake(OpenDevice& device) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(device.wakeFd, &one, sizeof one);
}

// Under device.lock.
void Notify(OpenDevice& device, std::uint32_t message, std::uintptr_t param1) {
    device.notifications.push_back({message, param1});
    device.changed.notify_all();
}

// Under device.lock: the buffer leaves the device, marked done, and goes to the callback.
void ReturnFront(OpenDevice& device) {
    WAVEHDR* header = device.queue.front();
    device.queue.pop_front();
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Notify(device, WIM_DATA, reinterpret_cast<std::uintptr_t>(header));
}

// Reader thread, under device.lock.
MMRESULT Execute(OpenDevice& device, Command command) {
    switch (command) {
    case Command::Start:
        if (device.running) return MMSYSERR_NOERROR;
        if (snd_pcm_state(device.pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(device.pcm) < 0)
            return MMSYSERR_ERROR;
        if (const int err = snd_pcm_start(device.pcm); err < 0) {
            OutputDebugStringF("WaveIn : cannot start input: %s\n", snd_strerror(err));
            return MMSYSERR_ERROR;
        }
        device.running = true;
        return MMSYSERR_NOERROR;
    case Command::Stop:
        if (device.running) {
            snd_pcm_drop(device.pcm);
            snd_pcm_prepare(device.pcm);
            device.running = false;
        }
        // A partly filled buffer comes back; empty ones stay queued for the next start.
        if (!device.queue.empty() && device.queue.front()->dwBytesRecorded > 0) ReturnFront(device);
        return MMSYSERR_NOERROR;
    case Command::Reset:
        if (device.running) {
            snd_pcm_drop(device.pcm);
            snd_pcm_prepare(device.pcm);
            device.running = false;
        }
        while (!device.queue.empty()) ReturnFront(device);
        return MMSYSERR_NOERROR;
    case Command::Quit:
        snd_pcm_drop(device.pcm);
        device.running = false;
        return MMSYSERR_NOERROR;
    case Command::None: break;
    }
    return MMSYSERR_NOERROR;
}

// Reader thread, under device.lock: reads what ALSA has into the front buffer.
void ReadStep(OpenDevice& device) {
    WAVEHDR* header = device.queue.front();
    const std::uint32_t room = (header->dwBufferLength - header->dwBytesRecorded) / device.blockAlign;
    if (room == 0) {
        ReturnFront(device);
        return;
    }
    const snd_pcm_sframes_t got = snd_pcm_readi(device.pcm, header->lpData + header->dwBytesRecorded, room);
    if (got == -EAGAIN || got == 0) return;
    if (got < 0) {
        if (got == -EPIPE) OutputDebugString("WaveIn : input overrun, sound lost\n");
        else OutputDebugStringF("WaveIn : read failed: %s\n", snd_strerror(int(got)));
        if (snd_pcm_recover(device.pcm, int(got), 1) < 0 || snd_pcm_start(device.pcm) < 0) {
            // The device is gone: input ends, the queued buffers wait for a reset.
            OutputDebugString("WaveIn : input ended\n");
            device.running = false;
        }
        return;
    }
    header->dwBytesRecorded += std::uint32_t(got) * device.blockAlign;
    if ((header->dwBufferLength - header->dwBytesRecorded) < device.blockAlign) ReturnFront(device);
}

void ReaderThread(OpenDevice* device) {
    std::vector<pollfd> fds;
    std::unique_lock guard(device->lock);
    for (;;) {
        if (device->command != Command::None) {
            const Command command = device->command;
            device->commandResult = Execute(*device, command);
            device->command = Command::None;
            device->changed.notify_all();
            if (command == Command::Quit) return;
            continue;
        }
        const bool reading = device->running && !device->queue.empty();
        guard.unlock();

        fds.assign(1, pollfd{device->wakeFd, POLLIN, 0});
        if (reading) {
            const int count = snd_pcm_poll_descriptors_count(device->pcm);
            if (count > 0) {
                fds.resize(1 + count);
                snd_pcm_poll_descriptors(device->pcm, fds.data() + 1, unsigned(count));
            }
        }
        // Whatever the descriptors say, the PCM is tried after every wake and at least every
        // 10 ms: a plugin whose descriptors lag behind its data cannot hold the reader up.
        poll(fds.data(), fds.size(), reading ? kReadRetryMilliseconds : -1);
        if (fds[0].revents & POLLIN) {
            std::uint64_t value;
            [[maybe_unused]] ssize_t got = read(device->wakeFd, &value, sizeof value);
        }

        guard.lock();
        if (device->command == Command::None && device->running && !device->queue.empty()) ReadStep(*device);
    }
}

void NotifierThread(std::shared_ptr<OpenDevice> device) {
    std::unique_lock guard(device->lock);
    for (;;) {
        device->changed.wait(guard, [&] { return !device->notifications.empty() || device->notificationsEnd; });
        if (device->notifications.empty()) return;
        const Notification note = device->notifications.front();
        device->notifications.pop_front();
        guard.unlock();
        if (device->proc) device->proc(device->handle, note.message, device->instance, note.param1, 0);
        guard.lock();
        if (note.message == WIM_CLOSE) return;
    }
}

MMRESULT RunCommand(OpenDevice& device, Command command) {
    std::lock_guard serial(device.commandLock);
    std::unique_lock guard(device.lock);
    if (device.closing && command != Command::Quit) return MMSYSERR_INVALHANDLE;
    device.command = command;
    Wake(device);
    device.changed.wait(guard, [&] { return device.command == Command::None; });
    return device.commandResult;
}

MMRESULT FromAlsaOpenError(int err) {
    switch (-err) {
    case EBUSY: return MMSYSERR_ALLOCATED;
    case ENOMEM: return MMSYSERR_NOMEM;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ECONNREFUSED: return MMSYSERR_NODRIVER;
    default: return MMSYSERR_ERROR;
    }
}

bool ValidPcmFormat(const WAVEFORMATEX& f) {
    return f.wFormatTag == 1 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nChannels >= 1 &&
           f.nChannels <= 2 && f.nSamplesPerSec > 0 && f.nBlockAlign == f.nChannels * (f.wBitsPerSample / 8);
}

// Sets the exact format; WAVERR_BADFORMAT when the PCM cannot record it.
MMRESULT Configure(snd_pcm_t* pcm, const WAVEFORMATEX& f) {
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(pcm, params) < 0) return MMSYSERR_ERROR;
    if (snd_pcm_hw_params_set_rate_resample(pcm, params, 1) < 0 ||
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, params, f.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE) <
            0 ||
        snd_pcm_hw_params_set_channels(pcm, params, f.nChannels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, params, f.nSamplesPerSec, 0) < 0)
        return WAVERR_BADFORMAT;
    unsigned bufferTime = kAlsaBufferMicroseconds, periodTime = kAlsaPeriodMicroseconds;
    int dir = 0;
    // Near values: whatever the device grants is fine.
    snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferTime, &dir);
    snd_pcm_hw_params_set_period_time_near(pcm, params, &periodTime, &dir);
    if (const int err = snd_pcm_hw_params(pcm, params); err < 0) {
        OutputDebugStringF("WaveIn : hardware parameters refused: %s\n", snd_strerror(err));
        return WAVERR_BADFORMAT;
    }
    return MMSYSERR_NOERROR;
}

}   // namespace

MMRESULT WaveInOpen(HWAVEIN* handle, std::uint32_t deviceId, const WAVEFORMATEX* format, WaveInProc callback,
                    std::uintptr_t instance, std::uint32_t flags) {
    if (!handle || !format) return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_FUNCTION && flags != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (flags == CALLBACK_FUNCTION && !callback) return MMSYSERR_INVALPARAM;
    *handle = nullptr;
    const std::vector<CaptureDevice> devices = ListCaptureDevices();
    if (deviceId >= devices.size()) return MMSYSERR_BADDEVICEID;
    if (!ValidPcmFormat(*format)) return WAVERR_BADFORMAT;

    InstallAlsaErrorHandler();
    snd_pcm_t* pcm = nullptr;
    if (const int err =
            snd_pcm_open(&pcm, devices[deviceId].alsaName.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        err < 0) {
        OutputDebugStringF("WaveIn : cannot open %s: %s\n", devices[deviceId].alsaName.c_str(), snd_strerror(err));
        return FromAlsaOpenError(err);
    }
    if (const MMRESULT result = Configure(pcm, *format); result != MMSYSERR_NOERROR) {
        snd_pcm_close(pcm);
        return result;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        snd_pcm_close(pcm);
        return MMSYSERR_NOMEM;
    }

    auto device = std::make_shared<OpenDevice>();
    device->pcm = pcm;
    device->wakeFd = wakeFd;
    device->blockAlign = format->nBlockAlign;
    device->proc = flags == CALLBACK_FUNCTION ? callback : nullptr;
    device->instance = instance;
    {
        Registry& registry = Devices();
        std::lock_guard guard(registry.lock);
        device->handle = reinterpret_cast<HWAVEIN>(registry.next++);
        registry.devices[reinterpret_cast<std::uintptr_t>(device->handle)] = device;
    }
    {
        std::lock_guard guard(device->lock);
        Notify(*device, WIM_OPEN, 0);
    }
    device->reader = std::thread(ReaderThread, device.get());
    device->notifier = std::thread(NotifierThread, device);
    *handle = device->handle;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInClose(HWAVEIN handle) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard guard(device->lock);
        if (device->closing) return MMSYSERR_INVALHANDLE;
        if (!device->queue.empty()) return WAVERR_STILLPLAYING;
        device->closing = true;
    }
    {
        Registry& registry = Devices();
        std::lock_guard guard(registry.lock);
        registry.devices.erase(reinterpret_cast<std::uintptr_t>(handle));
    }
    RunCommand(*device, Command::Quit);
    device->reader.join();
    snd_pcm_close(device->pcm);
    device->pcm = nullptr;
    {
        std::lock_guard guard(device->lock);
        Notify(*device, WIM_CLOSE, 0);
        device->notificationsEnd = true;
    }
    // From inside the callback the notifier cannot wait for itself: it ends on its own once
    // the callback returns (it holds the device until then).
    if (device->notifier.get_id() == std::this_thread::get_id()) device->notifier.detach();
    else device->notifier.join();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t headerSize) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR) || !header->lpData || header->dwBufferLength == 0)
        return MMSYSERR_INVALPARAM;
    std::lock_guard guard(device->lock);
    if (device->closing) return MMSYSERR_INVALHANDLE;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, std::uint32_t headerSize) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard guard(device->lock);
    if (device->closing) return MMSYSERR_INVALHANDLE;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInAddBuffer(HWAVEIN handle, WAVEHDR* header, std::uint32_t headerSize) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    std::lock_guard guard(device->lock);
    if (device->closing) return MMSYSERR_INVALHANDLE;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    device->queue.push_back(header);
    Wake(*device);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveInStart(HWAVEIN handle) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    return device ? RunCommand(*device, Command::Start) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveInStop(HWAVEIN handle) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    return device ? RunCommand(*device, Command::Stop) : MMSYSERR_INVALHANDLE;
}

MMRESULT WaveInReset(HWAVEIN handle) {
    const std::shared_ptr<OpenDevice> device = Find(handle);
    return device ? RunCommand(*device, Command::Reset) : MMSYSERR_INVALHANDLE;
}

}   // namespace platform::audio
