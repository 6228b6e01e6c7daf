// What every libFuzzer program does with an entry's answer: a broken check
// stops the run, so the fuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline int Check(const std::string& problem) {
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz check failed: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}

}  // namespace fuzz
