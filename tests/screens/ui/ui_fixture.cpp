/*
 * Locates the source tree and reads PNG files back through a Python script, so that pixel checks
 * do not rest on Qt's own image code. SourceDir() finds that script for DecodePng().
 */
#include "ui_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace screensuitest {

std::filesystem::path SourceDir() {
    const char* s = std::getenv("SECTROVE_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::path(SECTROVE_SOURCE_DIR_FALLBACK);
}

std::optional<DecodedPng> DecodePng(const std::filesystem::path& png) {
    const std::filesystem::path out = png.string() + ".rgb";
    const std::string command = "python3 '" + (SourceDir() / "tests/screens/ui/png_pixels.py").string() + "' '" +
                                png.string() + "' '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    DecodedPng d;
    std::string header;
    std::getline(in, header);
    std::istringstream(header) >> d.width >> d.height;
    // After the header line come three bytes per pixel, so 484 by 504 needs 731,808 bytes. A
    // shorter file fails the read and yields nullopt.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(d.width) * d.height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!in) return std::nullopt;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        d.pixels.push_back(screens::MakeRgb(rgb[i], rgb[i + 1], rgb[i + 2]));
    return d;
}

}  // namespace screensuitest
