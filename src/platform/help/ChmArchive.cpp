#include "platform/help/ChmArchive.h"

#include <chm_lib.h>

namespace platform::help {

std::unique_ptr<ChmArchive> ChmArchive::Open(const std::string& path) {
    chmFile* file = chm_open(path.c_str());
    if (!file) return nullptr;
    return std::unique_ptr<ChmArchive>(new ChmArchive(file));
}

ChmArchive::~ChmArchive() { chm_close(m_file); }

std::optional<std::string> ChmArchive::Read(const std::string& objectPath) const {
    chmUnitInfo unit{};
    if (chm_resolve_object(m_file, objectPath.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
    // Help topics are small; anything claiming more than 64 MiB is no topic of ours.
    if (unit.length > (64u << 20)) return std::nullopt;
    std::string data(static_cast<std::size_t>(unit.length), '\0');
    if (unit.length == 0) return data;
    const LONGINT64 got =
        chm_retrieve_object(m_file, &unit, reinterpret_cast<unsigned char*>(data.data()), 0, LONGINT64(unit.length));
    if (got != LONGINT64(unit.length)) return std::nullopt;
    return data;
}

}   // namespace platform::help
