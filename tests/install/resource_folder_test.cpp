// Where the executable finds its resources: beside bin/ in the build folder, and
// under share/ once installed under a prefix.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

TEST(ResourceFolder, BuildLayoutFirstThenInstalledLayout) {
    struct Case {
        const char* what;
        std::vector<std::string> made;  // folders made under the prefix
        const char* expected;           // relative to the prefix, "" for none
    };
    const std::vector<Case> cases = {
        {"nothing", {}, ""},
        {"build folder", {"Resources"}, "Resources"},
        {"installed", {"share/sectrove/Resources"}, "share/sectrove/Resources"},
        {"both", {"share/sectrove/Resources", "Resources"}, "Resources"},
        {"another program's share", {"share/other/Resources", "share/Resources"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        TempDir dir;
        fs::create_directories(dir / "bin");
        for (const auto& folder : c.made) fs::create_directories(dir / folder);
        Module1::SetExecutablePath(dir / "bin" / "sectrove");
        const std::optional<fs::path> found = Module1::GetResourceFolder();
        if (*c.expected) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, dir / c.expected);
        } else {
            EXPECT_FALSE(found.has_value()) << *found;
        }
    }
}
