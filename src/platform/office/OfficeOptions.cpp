#include "platform/office/OfficeOptions.h"

#include <mutex>

namespace platform::office {
namespace {
std::mutex g_mutex;
OfficeOptions g_options;
}   // namespace

OfficeOptions GetOfficeOptions() {
    std::lock_guard lock(g_mutex);
    return g_options;
}

void SetOfficeOptions(const OfficeOptions& options) {
    std::lock_guard lock(g_mutex);
    g_options = options;
}

}   // namespace platform::office
