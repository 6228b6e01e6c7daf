// The preferences store: typed preferences (strings, integers, Booleans) under
// string keys, held in one dictionary and kept in one XML dictionary file in the
// user's preferences folder.
//
//   XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);  // once, at start-up
//   XMLPreferences::WritePrefFile();
//   std::int64_t w = XMLPreferences::GetPrefInteger("MainWidth", 800);
//   XMLPreferences::SetPrefInteger("MainWidth", w);                // in memory only
//   XMLPreferences::WritePrefFile();                               // the whole file, atomically
//
// No operation fails loudly to its caller: problems are shown to the user as a
// message (host::ShowMessage) and the operation then does nothing or returns the
// caller's default. Only the UI thread calls the store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "disc/module1.h"
#include "prefs/typed_value.h"

namespace XMLPreferences {

inline constexpr char kPrefFileName[] = "Sectrove.pref";
// Appended to the file's name for the copy kept of a file that does not read.
inline constexpr char kBadSuffix[] = ".bad";

// The preferences dictionary and its file; both unset until InitPrefFile.
inline typed::DictionaryRef prefs;
inline std::optional<typed::FileObject> prefFile;

// Opens the store on the file of that name in the preferences folder: a new
// empty dictionary, loaded from the file when it exists. A file that exists but
// does not read is first copied beside itself with ".bad" appended.
void InitPrefFile(const std::string& name);
// Writes the whole dictionary to the file in the `xmldict` dialect, unless the
// file already holds exactly that text.
void WritePrefFile();

// Store a value under key unless the key holds a value of another type.
void SetPrefString(const std::string& key, const std::string& value);
void SetPrefInteger(const std::string& key, std::int64_t value);
void SetPrefBoolean(const std::string& key, bool value);

// The value stored under key, or defaultValue when the key is absent or holds
// a value of another type. Never stores the default.
std::string GetPrefString(const std::string& key, const std::string& defaultValue);
std::int64_t GetPrefInteger(const std::string& key, std::int64_t defaultValue);
bool GetPrefBoolean(const std::string& key, bool defaultValue);

// True when key is absent or holds a value of value's type (the two integer
// widths count as one); otherwise shows the type-mismatch message and is false.
bool RightType(const std::string& key, const typed::Value& value);
// True, after showing the not-initialised message, while the store is closed.
bool NotInitialized();
// Shows the not-initialised message.
void ErrorInitMsg();

// --- the preferences folder ---

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; nullopt when
// neither can be found.
std::optional<std::filesystem::path> StandardPreferencesFolder();
// Replaces where the folder comes from (tests point it at a temporary folder,
// or at nowhere); an empty function restores the standard folder.
void SetPreferencesFolderProvider(std::function<std::optional<std::filesystem::path>()> provider);
// The folder now in use.
std::optional<std::filesystem::path> PreferencesFolder();

// Closes the store and restores the standard folder (for tests); part of
// Module1::ResetAll.
void ResetAll();
inline const bool kResetRegistered = Module1::AddResetter(&ResetAll);

}  // namespace XMLPreferences
