#include "platform/avi/Avi.h"

#include "platform/avi/AviFiles.h"

namespace platform::avi {

using com::S_OK;

std::string FourCCToString(std::uint32_t fourcc) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        char c = char((fourcc >> (8 * i)) & 0xFF);
        text[std::size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return text;
}

HRESULT File::Open(const std::string& path, Mode mode, std::shared_ptr<File>& file) {
    file.reset();
    if (mode == Mode::Create) {
        std::shared_ptr<detail::AviWriter> writer;
        HRESULT hr = detail::AviWriter::Create(path, writer);
        if (hr == S_OK) file = std::make_shared<detail::WriterFile>(std::move(writer));
        return hr;
    }
    std::shared_ptr<detail::MediaFile> media;
    HRESULT hr = detail::MediaFile::Open(path, media);
    if (hr == S_OK) file = std::make_shared<detail::ReaderFile>(std::move(media));
    return hr;
}

HRESULT OpenStreamFromFile(const std::string& path, std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) {
    stream.reset();
    std::shared_ptr<File> file;
    HRESULT hr = File::Open(path, File::Mode::Read, file);
    if (hr != S_OK) return hr;
    return file->GetStream(fccType, index, stream);
}

namespace detail {

std::int32_t WriterStream::Start() const { return std::int32_t(m_writer->Start(m_number)); }

std::int32_t WriterStream::Length() const { return std::int32_t(m_writer->Next(m_number) - m_writer->Start(m_number)); }

HRESULT WriterStream::ReadFormat(std::int32_t, std::vector<std::uint8_t>& format) const {
    format = m_writer->Format(m_number);
    return format.empty() ? AVIERR_NODATA : S_OK;
}

HRESULT WriterStream::SetFormat(std::int32_t, const void* format, std::size_t size) {
    return m_writer->SetFormat(m_number, format, size);
}

HRESULT WriterStream::Read(std::int32_t, std::int32_t, std::vector<std::uint8_t>& buffer, std::int32_t* samplesRead,
                           std::uint32_t*) {
    // Written samples are read back by opening the completed file.
    buffer.clear();
    if (samplesRead) *samplesRead = 0;
    return AVIERR_UNSUPPORTED;
}

HRESULT WriterStream::Write(std::int32_t start, std::int32_t samples, const void* buffer, std::size_t size,
                            std::uint32_t flags, std::int32_t* samplesWritten, std::int32_t* bytesWritten) {
    return m_writer->Write(m_number, start, samples, buffer, size, flags, samplesWritten, bytesWritten);
}

HRESULT WriterFile::CreateStream(const AVISTREAMINFO& info, std::shared_ptr<Stream>& stream) {
    stream.reset();
    int number = 0;
    HRESULT hr = m_writer->CreateStream(info, number);
    if (hr != S_OK) return hr;
    stream = std::make_shared<WriterStream>(m_writer, number);
    m_streams.push_back(stream);
    return S_OK;
}

HRESULT WriterFile::GetStream(std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) {
    stream.reset();
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        if (fccType != 0 && m_writer->Info(int(i)).fccType != fccType) continue;
        if (index-- == 0) {
            stream = m_streams[i];
            return S_OK;
        }
    }
    return AVIERR_NODATA;
}

HRESULT ReaderStream::ReadFormat(std::int32_t, std::vector<std::uint8_t>& format) const {
    format = Data().format;
    return format.empty() ? AVIERR_NODATA : S_OK;
}

HRESULT ReaderStream::Read(std::int32_t start, std::int32_t samples, std::vector<std::uint8_t>& buffer,
                           std::int32_t* samplesRead, std::uint32_t* flags) {
    std::int64_t read = 0;
    std::uint32_t readFlags = 0;
    HRESULT hr = m_file->ReadSamples(m_number, std::int64_t(start) - Start(), samples, buffer, read, readFlags);
    if (hr != S_OK) buffer.clear();
    if (samplesRead) *samplesRead = std::int32_t(read);
    if (flags) *flags = readFlags;
    return hr;
}

HRESULT ReaderFile::GetStream(std::uint32_t fccType, int index, std::shared_ptr<Stream>& stream) {
    stream.reset();
    if (!m_file) return AVIERR_ERROR;
    const auto& streams = m_file->Streams();
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (fccType != 0 && streams[i].info.fccType != fccType) continue;
        if (index-- == 0) {
            stream = std::make_shared<ReaderStream>(m_file, int(i));
            return S_OK;
        }
    }
    return AVIERR_NODATA;
}

}   // namespace detail
}   // namespace platform::avi
