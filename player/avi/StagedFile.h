// A file written beside its target under a name of its own and moved over the target only when it
// is complete, so that the target is never a part of a file: until the move a reader (and a crash)
// finds the target as it was, or no target.
//
// The temporary file is the target's name followed by ".tmp-" and six random characters, made
// with O_EXCL in the target's folder (one file system, so the move is one rename). A target that
// exists must be a file that may be written (a read-only or protected file is not replaced, though
// the folder would allow the rename); its permission bits go to the new file, and a symbolic link
// is followed to the file it names (the new file replaces that file, not the link).
#pragma once

#include <string>

class CStagedFile {
public:
    CStagedFile() = default;
    ~CStagedFile() { Remove(); }
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;

    // Create's answer for a target that is neither a file nor a folder (a pipe, a device, a
    // socket): it is not replaced by a file.
    static constexpr int kNotAFile = -1;
    // Create's answer for a file at `target` that may not be written (read-only, protected): it
    // is not replaced.
    static constexpr int kReadOnlyFile = -2;

    // A file is at `target` (a UTF-8 path; a symbolic link followed) that Commit would replace.
    static bool ReplacesAFile(const std::string& target);
    // Whether what is at `target` may be replaced: 0 for nothing there or a file that may be
    // written, else Create's answer for it (kReadOnlyFile, kNotAFile, EISDIR, ELOOP, EROFS, ...).
    // The folder is not looked at.
    static int CheckTarget(const std::string& target);

    // Makes the empty temporary file for `target` (a UTF-8 path); 0, or the errno of the step
    // that failed (EISDIR for a folder at the target, ELOOP for a loop of symbolic links), or
    // kNotAFile.
    int Create(const std::string& target);
    // The temporary file's path; empty when none is staged.
    const std::string& Path() const { return m_temp; }
    // Flushes the temporary file to the disk and renames it over the target; 0, or the errno of
    // the step that failed, after removing the temporary file.
    int Commit();
    // Deletes the temporary file; the target stays as it was.
    void Remove();

private:
    std::string m_target;
    std::string m_temp;
};
