// The libFuzzer program of one target, chosen when it is built
// (SECTROVE_FUZZ_TARGET, the target's name in fuzz_targets.cpp).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_main.h"
#include "support/owned_folders.h"

namespace {

// One folder for the whole run, emptied before each input. The folder object
// owns it: its destructor, run when the fuzzer ends the run with exit(), removes
// the folder while its path is still alive. A run the fuzzer ends with _Exit
// (SIGINT, a crash, a timeout) leaves it; the folder is named after the
// process, and the next run removes those whose process is gone.
class ScratchFolder {
public:
    ScratchFolder() : mPath(testsupport::NewOwnedFolder("sectrove-fuzz")) {}
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

const std::filesystem::path& Scratch() {
    static const ScratchFolder folder;
    return folder.Path();
}

const fuzz::Target& TheTarget() {
    static const fuzz::Target* target = fuzz::FindTarget(SECTROVE_FUZZ_TARGET);
    if (target == nullptr) std::abort();
    return *target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& scratch = Scratch();
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(scratch, ec)) std::filesystem::remove_all(item.path(), ec);
    return fuzz::Check(TheTarget().entry({data, size}, scratch));
}
