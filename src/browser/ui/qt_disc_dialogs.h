// The file dialogs of the disc commands, made with QFileDialog.
#pragma once

#include "browser/catalogue_display.h"

class QWidget;

namespace browser::ui {

class QtDiscDialogs final : public DiscDialogs {
public:
    explicit QtDiscDialogs(QWidget* parent) : mParent(parent) {}
    std::optional<std::filesystem::path> ChooseImageToOpen() override;
    std::optional<std::filesystem::path> ChooseSaveFile(const std::string& proposedName) override;

private:
    QWidget* mParent;
};

}  // namespace browser::ui
