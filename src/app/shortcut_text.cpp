#include "app/shortcut_text.h"

namespace app {

std::string PortableShortcut(std::string_view shortcut) {
    std::string out;
    while (!shortcut.empty()) {
        const auto plus = shortcut.find('+');
        // A lone "+" at the end is the key itself, not a joiner.
        const bool last = plus == std::string_view::npos || plus + 1 == shortcut.size() || plus == 0;
        std::string_view part = last ? shortcut : shortcut.substr(0, plus);
        if (!last) {
            if (part == "Cmd") part = "Ctrl";
            else if (part == "Option") part = "Alt";
        }
        if (!out.empty()) out += '+';
        out += part;
        if (last) break;
        shortcut.remove_prefix(plus + 1);
    }
    return out;
}

}  // namespace app
