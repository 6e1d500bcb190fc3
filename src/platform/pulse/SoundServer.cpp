#include "platform/pulse/SoundServer.h"

#include "platform/debug/DebugOutput.h"

#include <pulse/pulseaudio.h>

#include <functional>

namespace platform::pulse {

namespace {

constexpr std::chrono::milliseconds kCallTimeout{3000};

}   // namespace

struct SoundServer::State {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    ~State() {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }

    // Runs the loop until `done` or the time is up.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (pa_mainloop_prepare(loop, int(std::min<long long>(left.count(), 100000))) < 0) return false;
            if (pa_mainloop_poll(loop) < 0) return false;
            if (pa_mainloop_dispatch(loop) < 0) return false;
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return done();
        }
        return true;
    }

    // Waits for an operation to finish; false when it did not in time.
    bool Await(pa_operation* operation, const bool& finished) {
        if (!operation) return false;
        const bool ok = RunUntil([&] { return finished; }, kCallTimeout);
        if (!ok) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return ok;
    }
};

SoundServer::SoundServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}
SoundServer::~SoundServer() = default;

std::unique_ptr<SoundServer> SoundServer::Connect(std::chrono::milliseconds timeout) {
    auto state = std::make_unique<State>();
    state->loop = pa_mainloop_new();
    if (!state->loop) return nullptr;
    state->context = pa_context_new(pa_mainloop_get_api(state->loop), "Velmora");
    if (!state->context) return nullptr;
    if (pa_context_connect(state->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    const bool ready = state->RunUntil(
        [&] {
            const pa_context_state_t s = pa_context_get_state(state->context);
            return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
        },
        timeout);
    if (!ready || pa_context_get_state(state->context) != PA_CONTEXT_READY) return nullptr;
    return std::unique_ptr<SoundServer>(new SoundServer(std::move(state)));
}

std::optional<std::uint32_t> SoundServer::LoadModule(const std::string& name, const std::string& arguments) {
    struct Answer {
        bool finished = false;
        std::uint32_t index = PA_INVALID_INDEX;
    } answer;
    pa_operation* operation = pa_context_load_module(
        m_state->context, name.c_str(), arguments.c_str(),
        [](pa_context*, std::uint32_t index, void* data) {
            auto* a = static_cast<Answer*>(data);
            a->index = index;
            a->finished = true;
        },
        &answer);
    if (!m_state->Await(operation, answer.finished) || answer.index == PA_INVALID_INDEX) {
        OutputDebugStringF("pulse: the sound server did not load %s %s\n", name.c_str(), arguments.c_str());
        return std::nullopt;
    }
    return answer.index;
}

bool SoundServer::UnloadModule(std::uint32_t index) {
    struct Answer {
        bool finished = false;
        bool ok = false;
    } answer;
    pa_operation* operation = pa_context_unload_module(
        m_state->context, index,
        [](pa_context*, int success, void* data) {
            auto* a = static_cast<Answer*>(data);
            a->ok = success != 0;
            a->finished = true;
        },
        &answer);
    return m_state->Await(operation, answer.finished) && answer.ok;
}

std::optional<std::uint32_t> SoundServer::SinkOwner(const std::string& sinkName) {
    struct Answer {
        bool finished = false;
        std::optional<std::uint32_t> owner;
    } answer;
    pa_operation* operation = pa_context_get_sink_info_by_name(
        m_state->context, sinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* a = static_cast<Answer*>(data);
            if (info && info->owner_module != PA_INVALID_INDEX) a->owner = info->owner_module;
            if (eol) a->finished = true;
        },
        &answer);
    if (!m_state->Await(operation, answer.finished)) return std::nullopt;
    return answer.owner;
}

bool SoundServerAnswers() { return SoundServer::Connect(std::chrono::milliseconds(1000)) != nullptr; }

}   // namespace platform::pulse
