#include "support/temp_dir.h"

#include "support/owned_folders.h"

#include <system_error>

// Named after the process, so that the next test removes what a killed one left.
TempDir::TempDir() : mPath(testsupport::NewOwnedFolder("sectrove-test")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}
