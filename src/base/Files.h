#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pallad {

// Whether the system reads `path` whole: it ends a path at its first NUL,
// so a path holding one would name another file.
bool isWholeSystemPath(std::string_view path);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file);

// Writes all of `bytes` to `fd`, going on after short or interrupted
// writes; false (with errno set) when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Replaces a file as a whole: the new content goes to a temporary file
// beside it, which takes the file's place on commit(). Until then the file is
// untouched; a writer destroyed before committing leaves nothing behind.
// Failures are error texts.
class AtomicFileWriter {
public:
    enum class Flush { No, ToDisk };
    // Who may read the file: as the umask says (a replaced file keeps its
    // own permissions), or its owner alone from the moment it exists, for
    // secrets.
    enum class Access { Shared, OwnerOnly };

    explicit AtomicFileWriter(std::filesystem::path file, Access access = Access::Shared)
        : file_(std::move(file)), access_(access) {}
    ~AtomicFileWriter() { discard(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the temporary file.
    std::optional<std::string> open();
    bool isOpen() const { return fd_ >= 0; }
    std::optional<std::string> append(std::string_view bytes);
    // Renames the temporary file into place. With Flush::ToDisk the content
    // and then the rename reach the disk first, so that a crash or power loss
    // at any moment leaves either the old content or the new.
    std::optional<std::string> commit(Flush flush);
    // Links the temporary file under the file's name, or, when that is taken,
    // "<stem>-<n><extension>" with the first free n: never in place of a
    // file. The path it got, or an error text.
    std::variant<std::filesystem::path, std::string> commitAsNew(Flush flush);
    // Removes the temporary file.
    void discard();

private:
    std::optional<std::string> closeFile(Flush flush);
    std::optional<std::string> failWith(const char* step);

    std::filesystem::path file_;
    Access access_;
    std::string temporary_;
    int fd_ = -1;
};

// Replaces `file` with `content` so that a crash or power loss at any moment
// leaves either the old content or the new, never a mix: the content goes to
// a temporary file beside it, is flushed to disk, and is renamed into place,
// and the directory entry is flushed too. Returns an error text on failure,
// in which case `file` is untouched and no temporary file is left behind.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                               AtomicFileWriter::Access access = AtomicFileWriter::Access::Shared);

// writeFileAtomically for what only the user may read (tokens, the user's
// own data): the file is the owner's alone from the moment it exists, in a
// folder, made when missing, of the owner's alone.
std::optional<std::string> writePrivateFileAtomically(const std::filesystem::path& file, std::string_view content);

// Writes `content` to a new file "<stem>.<extension>" in `folder`, or, when
// that name is taken, "<stem>-<n>.<extension>" with the first free n (see
// commitAsNew). The file appears whole or not at all; with Flush::ToDisk its
// content reaches the disk before it appears. Its path, or an error text.
std::variant<std::filesystem::path, std::string> writeNewFile(const std::filesystem::path& folder,
                                                              std::string_view stem, std::string_view extension,
                                                              std::string_view content, AtomicFileWriter::Flush flush);

}  // namespace pallad
