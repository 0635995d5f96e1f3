#pragma once
// A file replaced by a changed copy without ever being damaged: the copy is made beside the
// original (same folder, so the same file system), changed and checked by the caller, written
// to disk, and renamed over the original in one step. SIGKILL, Ctrl+C or a power cut at any
// moment leaves the original as it was or the whole new file; never a mix.
//
// Rules:
// - Refused before anything is written, with the original untouched: a file with more than one
//   hard link (renaming over one name would leave the others holding the old file), a read-only
//   file (no write permission bit, or not writable by us), a folder we may not write in or on a
//   read-only file system; a file that changed since its snapshot was taken (size, modification
//   or status change time, inode), checked after the copy and again just before the rename.
// - The copy is named ".NAME.rbtag-XXXXXX" (hidden, NAME the original's name, or a hash of it
//   when long); a run removes the copies of its own kind that a killed run left for the same
//   file, and those of any name untouched for ten minutes, left for a file since renamed or
//   deleted (removeStaleCopies); the folder walk passes them over (isStaleCopyName).
// - The new file gets the original's owner and group, permission bits, extended attributes
//   and ACL; a file whose owner or group we may not give (another user's file, for anyone but
//   root) is refused rather than silently made ours.
// - Any failure (a full disk too) removes the copy and says why; the original stays.
// POSIX calls only; no decoding.

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

namespace library {

struct FileSnapshot {
  dev_t device = 0;
  ino_t inode = 0;
  off_t sizeBytes = 0;
  timespec modified{};
  timespec changed{};
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  nlink_t links = 0;
};

// The file a replacement of path is for: path, or for a symbolic link the file it finally leads
// to (so a crate of links tags the files themselves, and the links stay links). Empty when the
// link dangles or loops.
std::string linkedFile(const std::string& path);

// Takes the snapshot of path (following no link: the path itself must be the regular file).
// Returns an empty string, or why it could not ("No such file or directory", "not a regular
// file").
std::string takeSnapshot(const std::string& path, FileSnapshot* snapshot);

// Why path (with its snapshot) may not be replaced, or an empty string.
std::string replaceRefusal(const std::string& path, const FileSnapshot& snapshot);

// Whether two snapshots are of the same file, unchanged.
bool sameFileUnchanged(const FileSnapshot& a, const FileSnapshot& b);

// The copy-name prefix for path's file: ".NAME.rbtag-"; the copy adds six characters.
std::string copyNamePrefix(std::string_view fileName);
// Whether a file name is one of our copies (".….rbtag-" and six characters of [A-Za-z0-9]).
bool isStaleCopyName(std::string_view fileName);
// Removes the copies left in path's folder: those for path's file, and any other untouched for
// ten minutes (a live copy is written within seconds). Returns how many.
int removeStaleCopies(const std::string& path);

class SafeReplace {
 public:
  // Makes the copy of path beside it, after replaceRefusal; the copy's bytes are the original's
  // read through one descriptor, checked unchanged against snapshot afterwards. An empty
  // string, or why not (nothing left behind then).
  std::string begin(const std::string& path, const FileSnapshot& snapshot);
  // The copy to change, valid after begin succeeded.
  const std::string& copyPath() const { return copyPath_; }
  // Gives the copy the original's owner, mode, extended attributes and ACL, syncs it, checks the
  // original unchanged and
  // renames the copy over it, then syncs the folder. An empty string, or why not (the copy is
  // removed, the original untouched).
  std::string commit();
  // Removes the copy if it is still there. Also on destruction.
  void abandon();
  ~SafeReplace() { abandon(); }

 private:
  std::string path_;
  std::string copyPath_;
  FileSnapshot snapshot_;
};

}  // namespace library
