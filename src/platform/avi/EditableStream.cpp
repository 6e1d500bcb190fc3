// An editable copy of a stream: its header and format are copied, its samples are read from
// the source stream when asked for. A stream read from a file keeps that file's data open on
// its own, so the copy stays valid after the source file and stream are released.

#include "platform/avi/Avi.h"
#include "platform/avi/AviFiles.h"
#include "platform/debug/DebugOutput.h"

namespace platform::avi {

using com::S_OK;

namespace {

class EditableStream final : public Stream {
public:
    EditableStream(std::shared_ptr<Stream> source, AVISTREAMINFO info, std::vector<std::uint8_t> format)
        : m_source(std::move(source)), m_info(std::move(info)), m_format(std::move(format)) {}

    AVISTREAMINFO Info() const override { return m_info; }
    std::int32_t Start() const override { return std::int32_t(m_info.dwStart); }
    std::int32_t Length() const override { return std::int32_t(m_info.dwLength); }
    HRESULT ReadFormat(std::int32_t, std::vector<std::uint8_t>& format) const override {
        format = m_format;
        return S_OK;
    }
    HRESULT SetFormat(std::int32_t, const void*, std::size_t) override { return AVIERR_READONLY; }
    HRESULT Read(std::int32_t start, std::int32_t samples, std::vector<std::uint8_t>& buffer, std::int32_t* samplesRead,
                 std::uint32_t* flags) override {
        return m_source->Read(start, samples, buffer, samplesRead, flags);
    }
    HRESULT Write(std::int32_t, std::int32_t, const void*, std::size_t, std::uint32_t, std::int32_t*,
                  std::int32_t*) override {
        return AVIERR_READONLY;
    }

private:
    std::shared_ptr<Stream> m_source;
    AVISTREAMINFO m_info;
    std::vector<std::uint8_t> m_format;
};

}   // namespace

HRESULT CreateEditableStream(const std::shared_ptr<Stream>& source, std::shared_ptr<Stream>& editable) {
    editable.reset();
    if (!source) return AVIERR_BADPARAM;
    if (dynamic_cast<detail::WriterStream*>(source.get())) {
        OutputDebugString("AVI: a stream being written cannot be copied; open the completed file\n");
        return AVIERR_UNSUPPORTED;
    }
    std::vector<std::uint8_t> format;
    HRESULT hr = source->ReadFormat(source->Start(), format);
    if (hr != S_OK) return hr;
    AVISTREAMINFO info = source->Info();
    info.dwStart = std::uint32_t(source->Start());
    info.dwLength = std::uint32_t(source->Length());
    editable = std::make_shared<EditableStream>(source, std::move(info), std::move(format));
    return S_OK;
}

}   // namespace platform::avi
