// The main of every Qt Test program: runs the class its first argument names.
#include "support/ui/qtest_registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace testsupport {
namespace {

// Filled at static initialisation, so reached through a function: the
// registering sources may be initialised before this one.
std::map<std::string, QtTestRun>& Classes() {
    static std::map<std::string, QtTestRun> classes;
    return classes;
}

}  // namespace

bool RegisterQtTest(const char* name, QtTestRun run) {
    if (!Classes().emplace(name, run).second) {
        std::fprintf(stderr, "Two test classes are called %s\n", name);
        std::abort();
    }
    return true;
}

}  // namespace testsupport

int main(int argc, char** argv) {
    const auto& classes = testsupport::Classes();
    const auto found = argc >= 2 ? classes.find(argv[1]) : classes.end();
    if (found == classes.end()) {
        if (argc >= 2) {
            std::fprintf(stderr, "No test class called %s.\n", argv[1]);
        }
        std::fprintf(stderr, "Usage: %s CLASS [Qt Test arguments]\nClasses:\n", argc >= 1 ? argv[0] : "program");
        for (const auto& [name, run] : classes) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    // The program's name stays first; the class's name is not Qt Test's to see.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    return found->second(argc - 1, args.data());
}
