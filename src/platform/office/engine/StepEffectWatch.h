#pragma once
// Whether the effects of one click step are over, from the show's own events: every animation
// node the office began after the step was asked for has ended again. The office's "animations
// ended" comes only after a slide's last step; between steps this is its word. An effect that
// repeats or lasts until the next slide never ends, and its step is never over.
//
// Thread-safety: all members, from any thread (the listener's on the bridge threads, the
// automation server's).

#include <com/sun/star/animations/XAnimationNode.hpp>

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::office {

class StepEffectWatch {
public:
    using Node = ::com::sun::star::uno::Reference<::com::sun::star::animations::XAnimationNode>;

    // A step is asked for now (on), or the slide changes (off).
    void Watch(bool on) {
        std::lock_guard lock(m_mutex);
        m_watching = on;
        m_begun = false;
        m_running.clear();
    }
    void Began(const Node& node) {
        std::lock_guard lock(m_mutex);
        if (!m_watching) return;
        m_begun = true;
        m_running.push_back(node);
    }
    // A node that began before the step (the slide's own, an earlier step's) is not counted.
    void Ended(const Node& node) {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_running, [&](const Node& running) { return running.get() == node.get(); });
    }
    bool Over() {
        std::lock_guard lock(m_mutex);
        return m_watching && m_begun && m_running.empty();
    }

private:
    std::mutex m_mutex;
    bool m_watching = false;
    bool m_begun = false;
    // The bridge gives a node the same proxy while it is held, so a node ends as the pointer
    // it began as.
    std::vector<Node> m_running;
};

}   // namespace platform::office
