// Where an image's journal lives, and the hash its records use.
#include "disc/save_journal.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "disc/journal_format.h"

namespace journal {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
    format::Digest d;
    d.Add(bytes.data(), bytes.size());
    return d.Final();
}

std::filesystem::path StateFolder() {
    // Only an absolute path is taken, since a relative one would move the journals with the
    // working directory. HOME gets the same test, with /tmp as the base when it fails.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "Sectrove";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] == '/' ? home : "/tmp") / ".local" / "state" / "Sectrove";
}

Places PlacesFor(const std::filesystem::path& image, int fd, std::int64_t partition) {
    using format::KeyOf;
    Places places;
    struct stat st {};
    // When fstat cannot answer, the image counts as a plain file unless a partition was given, and
    // byInode stays empty.
    const bool known = fd >= 0 && ::fstat(fd, &st) == 0;
    const bool device = known && (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode));
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(image, ec);
    // An unresolvable path is used as given, so the journal names can still be formed.
    if (ec || resolved.empty()) resolved = image;
    places.resolved = resolved;
    places.partition = partition;
    const auto journals = StateFolder() / "journals";
    if (device || partition >= 0) {
        places.device = true;
        // The partition number keeps two partitions of one card apart: partition 2 ends in
        // ",2.journal". The places beside the image and by inode stay empty for devices.
        places.state = journals / ("device-" + KeyOf(resolved) + "," + std::to_string(partition) + ".journal");
        return places;
    }
    if (resolved.has_filename()) places.beside = resolved.parent_path() / ("." + resolved.filename().string() + ".sectrove-journal");
    places.state = journals / ("file-" + KeyOf(resolved) + ".journal");
    if (known) {
        places.byInode = journals / ("inode-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".journal");
        places.manyNames = st.st_nlink > 1;
    }
    return places;
}

std::filesystem::path NamedApart(const Places& places, const std::filesystem::path& journal, bool byJournal) {
    const bool usual = journal == (places.device ? places.state : places.beside);
    // The condition groups as a whole before the question mark. A file's journal beside it gives
    // an empty path, while its inode journal is returned; a device's own state journal is returned
    // only with byJournal set.
    return !usual || (places.device && byJournal) ? journal : std::filesystem::path{};
}

}  // namespace journal
