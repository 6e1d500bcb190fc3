#include "HiveTestSupport.h"
#include "support/FileContents.h"

#include <fstream>
#include <iterator>

namespace registrytest {

ScopedHive::ScopedHive() : m_file(m_dir / "registry.db"), m_env("VELMORA_REGISTRY", m_file.string()) {}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}   // namespace registrytest
