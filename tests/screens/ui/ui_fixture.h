// Shared by the window tests: answered picture dialogs and an independent PNG
// reader.
#pragma once

#include <QPrinter>
#include <QString>
#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "screens/bbc_colours.h"
#include "screens/ui/picture_output.h"

namespace screensuitest {

class FakePictureDialogs final : public screens::ui::PictureDialogs {
public:
    std::optional<QString> ChooseSaveFile(QWidget*, const QString& suggestedName) override {
        suggestions.push_back(suggestedName);
        if (saveAnswers.empty()) return std::nullopt;
        auto a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    bool ChoosePrinter(QPrinter& printer) override {
        ++printerDialogs;
        if (!printTo) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*printTo);
        return true;
    }
    std::vector<QString> suggestions;
    std::deque<std::optional<QString>> saveAnswers;
    std::optional<QString> printTo;  // unset: the printer dialog is cancelled
    int printerDialogs = 0;
};

// A PNG file decoded by Python's standard library (png_pixels.py): width,
// height and the colour of every pixel.
struct DecodedPng {
    int width = 0, height = 0;
    std::vector<screens::Rgb> pixels;
    screens::Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
std::optional<DecodedPng> DecodePng(const std::filesystem::path& png);

std::filesystem::path SourceDir();

}  // namespace screensuitest
