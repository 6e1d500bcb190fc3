#include "HiveWriter.h"

#include "platform/registry/RegistryKey.h"

namespace registrytest {

namespace reg = platform::registry;

int WriteValues(const std::string& prefix, int count) {
    if (!reg::Key::Create(reg::Root::LocalMachine, std::string(kWriterKey) + "\\Common\\Deep")) return 2;
    if (!reg::Key::Create(reg::Root::LocalMachine, std::string(kWriterKey) + "\\" + prefix)) return 2;
    for (int n = 0; n < count; ++n) {
        auto key = reg::Key::Create(reg::Root::LocalMachine, kWriterKey);
        if (!key) return 3;
        if (!key->Set(prefix + "-" + std::to_string(n), reg::REG_DWORD,
                      reg::EncodeDword(static_cast<std::uint32_t>(n))))
            return 4;
    }
    return 0;
}

}   // namespace registrytest
