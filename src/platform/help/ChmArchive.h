#pragma once
// A compiled HTML Help file (.chm), read through libchm: the objects inside it by their paths
// ("/Using_Velmora/Screen_3_.htm").
// Thread-safety: one archive belongs to one thread.

#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace platform::help {

class ChmArchive {
public:
    // Null when the file is missing or no compiled help file.
    static std::unique_ptr<ChmArchive> Open(const std::string& path);
    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    // The whole object at objectPath (leading "/"), or nothing when the archive has none.
    std::optional<std::string> Read(const std::string& objectPath) const;

private:
    explicit ChmArchive(chmFile* file) : m_file(file) {}
    chmFile* m_file;
};

}   // namespace platform::help
