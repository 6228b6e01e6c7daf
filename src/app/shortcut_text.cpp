/*
 * Rewrites shortcut texts piece by piece and hands out access keys to menu titles. The two
 * functions are independent, work on single bytes and hold no state between calls. Key assignment
 * first collects the letters that titles already mark, then looks for a free one for each unmarked
 * title.
 */
#include "app/shortcut_text.h"

#include <cctype>
#include <optional>
#include <set>

namespace app {

std::string PortableShortcut(std::string_view shortcut) {
    std::string out;
    while (!shortcut.empty()) {
        const auto plus = shortcut.find('+');
        // A lone "+" at the end is the key itself, not a joiner.
        const bool last = plus == std::string_view::npos || plus + 1 == shortcut.size() || plus == 0;
        // "Cmd++" splits at index 3 into "Cmd" and a remaining "+", which is taken whole, giving
        // "Ctrl++".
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

namespace {

// The cast matters: toupper is undefined for a negative char other than EOF.
char Folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool Keyable(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The position of the letter a title marks with "&", if any.
std::optional<std::size_t> MarkedKey(const std::string& title) {
    // Stopping one short means a trailing "&" marks nothing.
    for (std::size_t i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != '&') continue;
        if (title[i + 1] == '&') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> TitlesWithAccessKeys(const std::vector<std::string>& titles) {
    std::set<char> used;
    // Marked letters are reserved before any are given out: with "File" and "&Format" the F is
    // gone, so File becomes "F&ile".
    for (const std::string& t : titles) {
        if (auto at = MarkedKey(t)) used.insert(Folded(t[*at]));
    }
    std::vector<std::string> out;
    out.reserve(titles.size());
    for (const std::string& t : titles) {
        if (MarkedKey(t)) {
            out.push_back(t);
            continue;
        }
        auto free = [&](std::size_t i) { return Keyable(t[i]) && !used.contains(Folded(t[i])); };
        std::optional<std::size_t> pick;
        for (std::size_t i = 0; i < t.size() && !pick; ++i) {
            const bool startsWord = i == 0 || t[i - 1] == ' ';
            if (startsWord && free(i)) pick = i;
        }
        for (std::size_t i = 0; i < t.size() && !pick; ++i) {
            if (t[i] != '&' && free(i)) pick = i;
        }
        if (!pick) {
            // Still pushed, so results match the input by index.
            out.push_back(t);
            continue;
        }
        used.insert(Folded(t[*pick]));
        out.push_back(t.substr(0, *pick) + '&' + t.substr(*pick));
    }
    return out;
}

}  // namespace app
