// Start-up: the application run from its executable until its main window has
// been painted for the first time (SECTROVE_QUIT_AFTER_FIRST_PAINT), offscreen
// and with its own preferences folder, beside its yardsticks: a trivial Qt
// Widgets window built the same way, run to its first paint too (linked with
// Widgets alone, and with all the Qt modules the application links).
//
//   build/bench/startup_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

// Runs the program to its end; false when it could not be run or failed.
bool Run(const std::string& program, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StartUp(benchmark::State& state, const std::string& program) {
    TempDir config;
    const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + config.path().string(),
                                       "SECTROVE_QUIT_AFTER_FIRST_PAINT=1"};
    // Once untimed: the first run writes the preferences file, later runs leave it.
    if (!Run(program, env)) {
        state.SkipWithError(("cannot run " + program).c_str());
        return;
    }
    for (auto _ : state) {
        if (!Run(program, env)) {
            state.SkipWithError(("a run of " + program + " failed").c_str());
            return;
        }
    }
}

void BM_StartUp_Application(benchmark::State& state) { StartUp(state, SECTROVE_APPLICATION); }
BENCHMARK(BM_StartUp_Application)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Yardsticks: the trivial window linked with Qt Widgets alone, and with every
// Qt module the application links.
void BM_StartUp_TrivialWindow(benchmark::State& state) { StartUp(state, SECTROVE_TRIVIAL_WIDGETS); }
BENCHMARK(BM_StartUp_TrivialWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_StartUp_TrivialWindowAllModules(benchmark::State& state) { StartUp(state, SECTROVE_TRIVIAL_ALL_MODULES); }
BENCHMARK(BM_StartUp_TrivialWindowAllModules)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
