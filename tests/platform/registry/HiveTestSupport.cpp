#include "HiveTestSupport.h"

#include <fstream>
#include <iterator>

namespace registrytest {

ScopedHive::ScopedHive() : m_file(m_dir / "registry.db"), m_env("VELMORA_REGISTRY", m_file.string()) {}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace registrytest
