// The user's options and the link speed, held as check marks of the main menu bar.
//
// An option has no variable of its own: code that depends on it reads the check
// mark of its item by name when it needs it (host::OptionChecked("OptionsPadDiscImages")).
// Choosing an option item flips its mark and does nothing else. The main window
// restores the marks from the preferences when it opens (RestoreOptions) and
// stores them when it closes (StoreOptions); the speed is never stored and
// 19200 is the checked speed at every start.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace app {

class MainMenu;

struct OptionItem {
    const char* item;       // item name, also what host::Options is asked for
    const char* menu;       // the menu that holds it
    const char* text;
    const char* prefKey;    // Boolean preference that keeps it between runs
    bool defaultChecked;    // when the preference is absent or not a Boolean
};

// The nine options in menu order: the eight of the Options menu, then the one at
// the end of the ZARA Dovo menu.
inline constexpr std::array<OptionItem, 9> kOptionItems{{
    {"OptionsDeleteLockedFiles", "OptionsMenu", "Delete Locked Files", "DeleteLocked", true},
    {"OptionsOverwriteLockedFiles", "OptionsMenu", "Overwrite Locked Files", "OverwriteLockedFiles", true},
    {"OptionsDeleteNonEmptyDirectories", "OptionsMenu", "Delete Non Empty Directories", "DeleteNonEmptyDirectories", true},
    {"OptionsPadDiscImages", "OptionsMenu", "Pad Disc Images", "PadDiscImages", true},
    {"OptionsPlayWave", "OptionsMenu", "Play Wave File On Successful XFER", "PlayWave", true},
    {"OptionsAutoLoad", "OptionsMenu", "Auto Load Image On Successful XFER", "AutoLoad", true},
    {"OptionsInterleavedDisc", "OptionsMenu", "Interleaved Disc", "InterleavedDisc", true},
    {"OptionsViewAsToDisc", "OptionsMenu", "View As ... To Disc", "ViewAsToDisc", false},
    {"ZARADovoCheckBeforeTransfer", "ZARADovoMenu", "Check Before Transfer", "CheckBeforeTransfer", true},
}};

struct SpeedItem {
    const char* item;   // in ZARADovoMenu > ZARADovoSerialPort
    const char* text;
    int baud;
};

inline constexpr std::array<SpeedItem, 5> kSpeedItems{{
    {"SerialPort19200", "19200", 19200},
    {"SerialPort9600", "9600", 9600},
    {"SerialPort4800", "4800", 4800},
    {"SerialPort2400", "2400", 2400},
    {"SerialPort1200", "1200", 1200},
}};

// Flips the check mark of an option item, found by name through its menu.
void ToggleOption(MainMenu& menu, const OptionItem& option);
// Registers the nine toggle handlers ("OptionsPadDiscImages_Action", ...). Each
// flips its own mark and returns false.
void RegisterOptionToggles(MainMenu& menu);

// Checks the named speed item and clears the other four.
void SelectSpeed(MainMenu& menu, const std::string& speedItem);
// Registers the five speed handlers ("SerialPort19200_Action", ...) for the owner
// of the serial port: each selects its speed and then, while the port is open
// (Module1::gSerialPortOpen), calls closePort and clears the flag, so that the
// next link operation connects again at the new speed.
void RegisterSpeedHandlers(MainMenu& menu, std::function<void()> closePort);

using PrefBoolReader = std::function<bool(const std::string& key, bool defaultValue)>;
using PrefBoolWriter = std::function<void(const std::string& key, bool value)>;

// The main window's start-up: each option's mark from its preference (or its
// default), then 19200 checked as the one speed.
void RestoreOptions(MainMenu& menu, const PrefBoolReader& read);
// The main window's close: each option's mark stored under its key.
void StoreOptions(const MainMenu& menu, const PrefBoolWriter& write);

}  // namespace app
