// libFuzzer target: preferences documents.
#include "fuzz/fuzz_entries.h"
#include "fuzz/fuzz_main.h"

// Preferences takes only the input bytes, so no scratch folder is made.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::Check(fuzz::Preferences({data, size}));
}
