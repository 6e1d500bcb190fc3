#pragma once
// The File and Stream objects handed out by the library: a file being written, a file being
// read, and their streams. Each is a thin face over AviWriter or MediaFile, which they share,
// so a stream stays usable while its file object is gone (a read stream keeps reading; a
// written stream reports errors once its file is closed).
//
// Thread-safety: as the library's: one thread at a time per file and its streams.

#include "platform/avi/Avi.h"
#include "platform/avi/AviReader.h"
#include "platform/avi/AviWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::avi::detail {

class WriterStream final : public Stream {
public:
    WriterStream(std::shared_ptr<AviWriter> writer, int number) : m_writer(std::move(writer)), m_number(number) {}
    AVISTREAMINFO Info() const override { return m_writer->Info(m_number); }
    std::int32_t Start() const override;
    std::int32_t Length() const override;
    HRESULT ReadFormat(std::int32_t position, std::vector<std::uint8_t>& format) const override;
    HRESULT SetFormat(std::int32_t position, const void* format, std::size_t size) override;
    HRESULT Read(std::int32_t start, std::int32_t samples, std::vector<std::uint8_t>& buffer, std::int32_t* samplesRead,
                 std::uint32_t* flags) override;
    HRESULT Write(std::int32_t start, std::int32_t samples, const void* buffer, std::size_t size, std::uint32_t flags,
                  std::int32_t* samplesWritten, std::int32_t* bytesWritten) override;

private:
    std::shared_ptr<AviWriter> m_writer;
    int m_number;
};

class WriterFile final : public File {
public:
    explicit WriterFile(std::shared_ptr<AviWriter> writer) : m_writer(std::move(writer)) {}
    ~WriterFile() override { Close(); }
    HRESULT CreateStream(const AVISTREAMINFO& info, std::shared_ptr<Stream>& stream) override;
    HRESULT GetStream(std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) override;
    HRESULT Close() override { return m_writer->Close(); }

private:
    std::shared_ptr<AviWriter> m_writer;
    std::vector<std::shared_ptr<Stream>> m_streams;
};

class ReaderStream final : public Stream {
public:
    ReaderStream(std::shared_ptr<const MediaFile> file, int number) : m_file(std::move(file)), m_number(number) {}
    AVISTREAMINFO Info() const override { return Data().info; }
    std::int32_t Start() const override { return std::int32_t(Data().info.dwStart); }
    std::int32_t Length() const override { return std::int32_t(Data().length); }
    HRESULT ReadFormat(std::int32_t position, std::vector<std::uint8_t>& format) const override;
    HRESULT SetFormat(std::int32_t, const void*, std::size_t) override { return AVIERR_READONLY; }
    HRESULT Read(std::int32_t start, std::int32_t samples, std::vector<std::uint8_t>& buffer, std::int32_t* samplesRead,
                 std::uint32_t* flags) override;
    HRESULT Write(std::int32_t, std::int32_t, const void*, std::size_t, std::uint32_t, std::int32_t*,
                  std::int32_t*) override {
        return AVIERR_READONLY;
    }

private:
    const MediaFile::StreamData& Data() const { return m_file->Streams()[std::size_t(m_number)]; }
    std::shared_ptr<const MediaFile> m_file;
    int m_number;
};

class ReaderFile final : public File {
public:
    explicit ReaderFile(std::shared_ptr<MediaFile> file) : m_file(std::move(file)) {}
    HRESULT CreateStream(const AVISTREAMINFO&, std::shared_ptr<Stream>&) override { return AVIERR_READONLY; }
    HRESULT GetStream(std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) override;
    HRESULT Close() override {
        m_file.reset();
        return com::S_OK;
    }

private:
    std::shared_ptr<MediaFile> m_file;
};

}   // namespace platform::avi::detail
