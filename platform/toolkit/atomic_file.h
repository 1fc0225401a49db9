// Whole-file replacement that a crash cannot tear.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Reads a regular file whole. Returns false when it does not exist; throws
// std::system_error when it exists but cannot be read, is not a regular file
// or is larger than `maxSize` bytes (EFBIG).
bool ReadWholeFile(const std::string& path, std::string& content, size_t maxSize = 64u << 20);

// Gives the file at `path` the new content so that a reader, or the disk
// after a crash at any moment, sees either the old content or the new one
// whole: a temporary file in the same folder is written, flushed and renamed
// over it. A writer killed at the wrong moment may leave its temporary file
// ("<file>.save-" and 16 hex digits); the next replace of the file removes it. An existing file keeps its permissions (and owner where allowed);
// a symbolic link keeps pointing at its target, which is what gets replaced.
// A file without any write permission bit counts as read-only, for root too.
// Throws std::system_error when the file cannot be written.
void ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace toolkit
