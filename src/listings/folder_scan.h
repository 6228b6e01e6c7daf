// Finding the floppy images under a host folder, and the forms the *EXALL
// listing file gives their names.
//
// The scan lists a folder's own images first, then each subfolder with
// everything below it; names within one folder in name order. It follows no
// symbolic link, to a file or a folder, enters no folder twice (a bind mount
// can lead back into a folder already scanned) and takes regular files only,
// so nothing it finds can block a later read.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace host {
class ProgressWindow;
}

namespace listings {

// An image by its name: the last four characters are ".adf" or ".adl", letter case ignored.
bool IsImageName(const std::string& name);

// The loader an image's name chooses: a name with ".adf" anywhere loads as a
// single-sided 80-track image, else one with ".adl" as a double-sided one
// (letter case ignored, as the scan does).
enum class ImageLoader { kNone, kAdf, kAdl };
ImageLoader LoaderOf(const std::string& name);

// The progress label after `count` images were found: "Found 1 Image", "Found 7 Images".
std::string FoundText(std::size_t count);

// Scans `folder`, appending every image found to `images` and showing the count
// on the progress window's label. Pending events are processed after each item
// of a folder and after each subfolder; the scan stops as soon as keepGoing()
// answers false. A folder that cannot be read is passed over.
void AuditDirectories(host::ProgressWindow& progress, const std::filesystem::path& folder,
                      std::vector<std::filesystem::path>& images, const std::function<bool()>& keepGoing);

// A host path in the form a POSIX shell reads back as that path: characters the
// shell treats specially get a backslash, control characters are written as
// $'\ooo'. A plain path stays as it is.
std::string ShellPath(const std::filesystem::path& path);

}  // namespace listings
