// Cross-check of the BASIC listing against Debian's brandy, a BBC BASIC
// interpreter that loads programs tokenised by the BBC's own BASIC and lists
// them. Its LIST puts the text straight after the line number, where the view
// puts one blank; that blank is taken out before comparing. Control bytes
// (which the view shows as " [0x..] "), the tokens &C6 to &C8 (which later
// BASICs read differently) and a keyword run straight into a name or number
// (brandy lists "MOD 3" and "CHR$ 65" for a stored "MOD3" and "CHR$65"; the
// view shows exactly the stored blanks) are left out of these programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "capture_sink.h"
#include "support/temp_dir.h"
#include "viewer/basic_listing.h"
#include "support/cannot_run.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes T(std::initializer_list<int> parts) {
    Bytes b;
    for (int p : parts) b.push_back(static_cast<std::uint8_t>(p));
    return b;
}
Bytes S(const char* text) { return BytesOf(text); }
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program lines of brandy's listing (its prompt lines dropped), or
// nothing when brandy cannot be run here.
std::optional<std::vector<std::string>> BrandyListing(const TempDir& dir, const Bytes& program) {
    if (std::system("command -v brandy >/dev/null 2>&1") != 0) return std::nullopt;
    const auto prog = dir / "prog";
    const auto spool = dir / "listing.txt";
    std::ofstream(prog, std::ios::binary).write(reinterpret_cast<const char*>(program.data()),
                                                static_cast<std::streamsize>(program.size()));
    // *EXEC feeds the commands to the interpreter as if typed.
    std::ofstream(dir / "cmds") << "LOAD \"" << prog.string() << "\"\r*SPOOL " << spool.string()
                                << "\rLIST\r*SPOOL\rQUIT\r";
    std::ofstream(dir / "driver.bas") << "*EXEC " << (dir / "cmds").string() << "\n";
    const std::string command = "cd '" + dir.path().string() +
                                "' && SDL_VIDEODRIVER=dummy timeout 20 brandy -chain driver.bas >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(spool)) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(spool));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '>') continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ViewLines(const Bytes& program) {
    CaptureSink sink;
    viewer::ShowBasic(SubjectOf("P", program), sink);
    std::vector<std::string> lines;
    for (std::string c : sink.chunks) {
        if (!c.empty() && c.back() == '\r') c.pop_back();
        lines.push_back(c.substr(0, 5) + c.substr(6));  // without the blank after the number
    }
    return lines;
}

}  // namespace

TEST(basic_brandy, listings_agree) {
    const std::vector<std::vector<Bytes>> programs = {
        {BasicLine(10, T({0xF1}) + S(" \"HELLO\"")), BasicLine(20, T({0xE5, 0x8D, 0x54, 0x4A, 0x40}))},
        {BasicLine(100, T({0xE3}) + S(" I%=1 ") + T({0xB8}) + S(" 10 ") + T({0x88}) + S(" 2")),
         BasicLine(110, T({0xE7}) + S(" I%") + T({0x83}) + S(" 3=0 ") + T({0x8C}) + S(" ") + T({0xF1}) + S(" I% ") +
                       T({0x8B}) + S(" ") + T({0xF2}) + S("show(I%)")),
         BasicLine(120, T({0xED}) + S(" I%")), BasicLine(130, T({0xE0})),
         BasicLine(140, T({0xDD}) + S(" ") + T({0xF2}) + S("show(N%)")),
         BasicLine(150, T({0xF1}) + S(" ") + T({0xC3}) + S(" N%;") + T({0xBD}) + S(" 65")),
         BasicLine(160, T({0xE1}))},
        {BasicLine(1000, T({0xF4}) + S(" a remark")), BasicLine(2000, T({0xDC}) + S(" 1,2,3")),
         BasicLine(3000, T({0xE4}) + S(" ") + T({0x8D, 0x44, 0x64, 0x40})),
         BasicLine(4000, T({0xE5}) + S(" ") + T({0x8D, 0x50, 0x60, 0x4E})),
         BasicLine(20000, T({0xF1}) + S(" \"quoted ") + T({0xF1}) + S("\"") + T({0xF1}))},
        {BasicLine(5, S("A=") + T({0x94}) + S("(-1)+") + T({0x97}) + S("(\"A\")+") + T({0xA9}) + S("(\"ABC\")")),
         BasicLine(6, S("B$=") + T({0xC0}) + S("\"ABC\",2)+") + T({0xC2}) + S("\"ABC\",1)")),
         BasicLine(7, T({0xEB}) + S(" 7:") + T({0xF0}) + S(" 85,0,0:") + T({0xEF}) + S(" 12"))},
    };
    TempDir dir;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const Bytes program = BasicProgram(programs[i]);
        const auto brandy = BrandyListing(dir, program);
        if (!brandy) SECTROVE_CANNOT_RUN("brandy cannot run here (not installed, or no SDL dummy video driver)");
        EXPECT_EQ(ViewLines(program), *brandy) << "program " << i;
    }
}
