// velmora-batch: records presentations into videos from the command line, many at once,
// through the same chain as the wizard's Finish. Asks nothing, so it is safe in scripts.

#include "BatchOptions.h"
#include "BatchRun.h"
#include "DeckWorker.h"
#include "OutputFolder.h"
#include "platform/debug/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace velmorabatch;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // A worker: one deck, in a process of its own, started by the run below.
    if (!arguments.empty() && arguments[0] == "--record-one") return RunDeckWorker(arguments);

    // The program's own diagnostics are for developers (VELMORA_DEBUG=1 shows them); the user
    // reads the progress lines and the report.
    if (!std::getenv("VELMORA_DEBUG")) platform::SetDebugSink([](std::string_view) {});

    ParsedArguments parsed = ParseBatchArguments(arguments);
    if (parsed.help) {
        std::fputs(BatchUsage().c_str(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::fputs("velmora-batch (Velmora) " VELMORA_VERSION "\n", stdout);
        return 0;
    }
    if (parsed.listSoundDevices) return ListSoundDevices();
    if (parsed.listCompressors) return ListCompressors();
    if (!parsed.listValuesOf.empty() && parsed.error.empty()) {
        if (parsed.listValuesOf == "--compressor") return ListCompressors();
        if (parsed.listValuesOf == "--sound") return ListSoundDeviceNames();
        for (const auto& value : OptionValues(parsed.listValuesOf)) std::printf("%s\n", value.c_str());
        return 0;
    }
    if (!parsed.settings) {
        std::fprintf(stderr, "velmora-batch: %s\nTry \"velmora-batch --help\".\n", parsed.error.c_str());
        return 2;
    }
    if (std::string problem = CheckDevices(*parsed.settings); !problem.empty()) {
        std::fprintf(stderr, "velmora-batch: %s\nTry \"velmora-batch --help\".\n", problem.c_str());
        return 2;
    }
    // Before any deck: a video that cannot be put in place is not worth recording.
    if (std::string problem = PrepareOutputFolder(parsed.settings->outputFolder); !problem.empty()) {
        std::fprintf(stderr, "velmora-batch: %s\n", problem.c_str());
        return 2;
    }
    return RunBatch(*parsed.settings);
}
