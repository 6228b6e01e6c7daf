#include "prefs/xml_preferences.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

#include "disc/atomic_file.h"
#include "disc/host_services.h"
#include "prefs/xml_dictionary.h"

namespace XMLPreferences {
namespace {

// The messages: a first line, a blank line, then the detail.
constexpr char kErrorCreating[] = "Error Creating Preferences File!!!";
const std::string kMsgNotInitialised =
    std::string(kErrorCreating) + "\n\nYou must call InitPrefFile() to initialize the preferences first!";
const std::string kMsgCannotWrite =
    std::string(kErrorCreating) + "\n\nYou must call InitPrefFile to initialize the preferences first!";
const std::string kMsgCannotParse =
    "Error Parsing the Preference File!!\n\nThe FolderItem used may not be the correct type of file!";
const std::string kMsgNoFile = std::string(kErrorCreating) + "\n\nThe FolderItem was NIL! <InitPrefFile>";
const std::string kMsgWrongType = "Preferences Error!\n\nThis Key does not match the assigned Type!\nKey: ";

std::function<std::optional<std::filesystem::path>()> gFolderProvider;

// The file object of the child of the preferences folder with this name; none
// when there is no folder or the name does not name a child of it.
std::optional<typed::FileObject> PreferenceFileNamed(const std::string& name) {
    std::optional<std::filesystem::path> folder = PreferencesFolder();
    if (!folder || folder->empty()) return std::nullopt;
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    return typed::FileObject(*folder / name);
}

// Keeps a copy of a preferences file that does not read, since the next write
// replaces it.
void KeepUnreadableFile(const std::filesystem::path& file) {
    // Only a file's bytes are kept: a folder or a FIFO there has none to read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    std::filesystem::path bad = file;
    bad += kBadSuffix;
    // A file this user may not read gives no bytes: nothing is kept then, and
    // a copy kept before stays as it was.
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return;
    (void)atomic_file::WriteFileAtomically(bad, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// True when path is a regular file holding exactly text. Anything else (no
// file, a folder, a FIFO that a read would wait on) is not read and counts as
// different.
bool FileHolds(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size != text.size()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return held == text;
}

// The integer widths count as one type.
typed::Kind TypeOf(const typed::Value& v) {
    return v.kind() == typed::Kind::Int64 ? typed::Kind::Int32 : v.kind();
}

// The stored value under key when the store is open and it has the type of
// defaultValue; nullptr otherwise (after any message).
const typed::Value* StoredOfType(const std::string& key, const typed::Value& defaultValue) {
    if (NotInitialized()) return nullptr;
    const typed::Value* stored = prefs->Find(key);
    if (!stored) return nullptr;
    if (!RightType(key, defaultValue)) return nullptr;
    return stored;
}

void SetPref(const std::string& key, typed::Value value) {
    if (NotInitialized()) return;
    if (!RightType(key, value)) return;
    prefs->Set(key, std::move(value));
}

}  // namespace

std::optional<std::filesystem::path> StandardPreferencesFolder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::nullopt;
    return std::filesystem::path(home) / ".config";
}

void SetPreferencesFolderProvider(std::function<std::optional<std::filesystem::path>()> provider) {
    gFolderProvider = std::move(provider);
}

std::optional<std::filesystem::path> PreferencesFolder() {
    return gFolderProvider ? gFolderProvider() : StandardPreferencesFolder();
}

void ResetAll() {
    // A dictionary holding itself would otherwise outlive the reset.
    if (prefs) prefs->Clear();
    prefs.reset();
    prefFile.reset();
    gFolderProvider = nullptr;
}

void InitPrefFile(const std::string& name) {
    if (name.empty()) return;
    std::optional<typed::FileObject> file = PreferenceFileNamed(name);
    if (!file) {
        host::ShowMessage(kMsgNoFile);
        return;
    }
    prefs = typed::MakeDictionary();
    prefFile = *file;
    std::error_code ec;
    if (std::filesystem::exists(file->path, ec)) {
        if (!XMLDictionary::LoadXML(*prefs, *file)) {
            KeepUnreadableFile(file->path);
            host::ShowMessage(kMsgCannotParse);
        }
    }
}

void WritePrefFile() {
    if (NotInitialized()) return;
    const std::string text = XMLDictionary::ExportXMLString(*prefs, false);
    // A file that already says the same is left alone: every start and close
    // writes the store, and most change nothing in it.
    if (FileHolds(prefFile->path, text)) return;
    // The preferences folder need not exist yet on a new account.
    std::error_code ec;
    std::filesystem::create_directories(prefFile->path.parent_path(), ec);
    if (!atomic_file::WriteFileAtomically(prefFile->path,
                             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
        host::ShowMessage(kMsgCannotWrite);
}

void SetPrefString(const std::string& key, const std::string& value) {
    SetPref(key, typed::Value::FromString(value));
}

void SetPrefInteger(const std::string& key, std::int64_t value) { SetPref(key, typed::Value::FromInt64(value)); }

void SetPrefBoolean(const std::string& key, bool value) { SetPref(key, typed::Value::FromBool(value)); }

std::string GetPrefString(const std::string& key, const std::string& defaultValue) {
    const typed::Value* v = StoredOfType(key, typed::Value::FromString(defaultValue));
    return v ? *v->As<std::string>() : defaultValue;
}

std::int64_t GetPrefInteger(const std::string& key, std::int64_t defaultValue) {
    const typed::Value* v = StoredOfType(key, typed::Value::FromInt64(defaultValue));
    if (!v) return defaultValue;
    if (const std::int32_t* narrow = v->As<std::int32_t>()) return *narrow;
    return *v->As<std::int64_t>();
}

bool GetPrefBoolean(const std::string& key, bool defaultValue) {
    const typed::Value* v = StoredOfType(key, typed::Value::FromBool(defaultValue));
    return v ? *v->As<bool>() : defaultValue;
}

bool RightType(const std::string& key, const typed::Value& value) {
    const typed::Value* stored = prefs ? prefs->Find(key) : nullptr;
    if (!stored) return true;
    if (TypeOf(*stored) == TypeOf(value)) return true;
    host::ShowMessage(kMsgWrongType + key);
    return false;
}

bool NotInitialized() {
    if (prefs && prefFile) return false;
    ErrorInitMsg();
    return true;
}

void ErrorInitMsg() { host::ShowMessage(kMsgNotInitialised); }

}  // namespace XMLPreferences
