#include "RegOperations.h"

#include "RegValueText.h"

#include <cstdio>

namespace velmorareg {
namespace {

namespace reg = platform::registry;

constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";

int Fail(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

int Succeed() {
    std::printf("The operation completed successfully.\n");
    return 0;
}

std::string FullName(const Command& command, const reg::Key& key) {
    std::string name = RootName(command.root);
    if (!key.Path().empty()) name += "\\" + key.Path();
    return name;
}

void PrintValue(const std::string& name, const reg::Value& value) {
    const std::string shown = name.empty() ? "(Default)" : name;
    std::printf("    %s    %s    %s\n", shown.c_str(), TypeName(value.type).c_str(),
                DataToText(value.type, value.data).c_str());
}

void PrintValues(const reg::Key& key) {
    for (const std::string& name : key.ValueNames())
        if (const auto value = key.Query(name)) PrintValue(name, *value);
}

// Each key: its name, its values, a blank line; then the keys below it.
void PrintTree(const Command& command, const reg::Key& key) {
    std::printf("%s\n", FullName(command, key).c_str());
    PrintValues(key);
    std::printf("\n");
    for (const std::string& subkey : key.SubkeyNames()) {
        const std::string path = key.Path().empty() ? subkey : key.Path() + "\\" + subkey;
        if (const auto child = reg::Key::Open(command.root, path)) PrintTree(command, *child);
    }
}

}   // namespace

int RunQuery(const Command& command) {
    const auto key = reg::Key::Open(command.root, command.path);
    if (!key) return Fail(kNotFound);
    if (command.valueName) {
        const auto value = key->Query(*command.valueName);
        if (!value) return Fail(kNotFound);
        std::printf("\n%s\n", FullName(command, *key).c_str());
        PrintValue(*command.valueName, *value);
        std::printf("\n");
        return 0;
    }
    std::printf("\n");
    if (command.recursive) {
        PrintTree(command, *key);
        return 0;
    }
    std::printf("%s\n", FullName(command, *key).c_str());
    PrintValues(*key);
    std::printf("\n");
    for (const std::string& subkey : key->SubkeyNames())
        std::printf("%s\\%s\n", FullName(command, *key).c_str(), subkey.c_str());
    return 0;
}

int RunAdd(const Command& command) {
    std::string error;
    std::optional<std::vector<std::uint8_t>> data;
    if (command.valueName) {
        data = DataFromText(command.type, command.data, command.separator, error);
        if (!data) return Fail(error);
    }
    auto key = reg::Key::Create(command.root, command.path);
    if (!key)
        return Fail("Could not open or create the key \"" + std::string(RootName(command.root)) + "\\" + command.path +
                    "\".");
    // Without /f an existing value is overwritten all the same: never wait for an answer.
    if (command.valueName && !key->Set(*command.valueName, command.type, *data))
        return Fail("Could not set the value.");
    return Succeed();
}

int RunDelete(const Command& command) {
    if (!command.valueName && !command.allValues) {
        if (command.path.find_first_not_of('\\') == std::string::npos) return Fail("A root key cannot be deleted.");
        if (!reg::Key::DeleteTree(command.root, command.path)) return Fail(kNotFound);
        return Succeed();
    }
    auto key = reg::Key::Open(command.root, command.path);
    if (!key) return Fail(kNotFound);
    if (command.allValues) {
        for (const std::string& name : key->ValueNames())
            if (!key->Delete(name) && key->Query(name)) return Fail("Could not delete the value \"" + name + "\".");
        return Succeed();
    }
    if (!key->Delete(*command.valueName)) return Fail(kNotFound);
    return Succeed();
}

}   // namespace velmorareg
