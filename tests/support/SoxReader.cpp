#include "support/SoxReader.h"

#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <chrono>
#include <sstream>

namespace testsupport {

namespace {

bool RunSox(const std::vector<std::string>& arguments, std::string& out, std::string& err) {
    const auto sox = platform::FindProgram("sox");
    if (!sox) {
        err = "sox is not installed";
        return false;
    }
    platform::ProcessSpec spec;
    spec.program = *sox;
    spec.arguments = arguments;
    spec.outputLimit = 256u << 20;
    const auto exit = platform::RunProcess(spec, std::chrono::seconds(60), &out, &err);
    return exit && exit->Succeeded();
}

std::string Field(const std::string& info, const std::string& name) {
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name, 0) == 0) {
            const auto colon = line.find(':');
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    return "";
}

}  // namespace

SoxRead ReadWithSox(const std::filesystem::path& file) {
    SoxRead read;
    std::string info, err;
    if (!RunSox({"--info", file.string()}, info, err)) {
        read.error = err;
        return read;
    }
    read.rate = unsigned(std::stoul("0" + Field(info, "Sample Rate")));
    read.channels = unsigned(std::stoul("0" + Field(info, "Channels")));
    read.bits = unsigned(std::stoul("0" + Field(info, "Precision")));   // "16-bit"
    read.encoding = Field(info, "Sample Encoding");
    // "Duration       : 00:00:00.07 = 3000 samples ~ 5.10204 CDDA sectors"
    const std::string duration = Field(info, "Duration");
    if (const auto at = duration.find("= "); at != std::string::npos)
        read.samples = std::stoull(duration.substr(at + 2));
    std::string raw;
    if (!RunSox({"-V1", file.string(), "-t", "raw", "-"}, raw, err)) {
        read.error = err;
        return read;
    }
    read.raw = std::move(raw);
    read.ok = true;
    return read;
}

}  // namespace testsupport
