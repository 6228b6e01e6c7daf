// libFuzzer target: image files loaded, edited, saved and loaded again.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_main.h"

namespace {

// One folder for the whole run, removed when the run ends.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        std::string name = (std::filesystem::temp_directory_path() / "sectrove-fuzz-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) std::abort();
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(Scratch(), ec); });
        return std::filesystem::path(name);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::Check(fuzz::ImageRoundTrip({data, size}, Scratch()));
}
