#pragma once
// How a file comes into place: its name is reserved by creating it exclusively (never truncating anyone's
// file), it is written under that name, synced, and moved to its final name without ever replacing a file;
// a taken name gets the next counter name "STEM(N).EXT". Names are bytes and fit NAME_MAX (the stem is
// shortened, never inside a UTF-8 sequence). Errors are errno values or PlacementError.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A failure to reserve, sync or publish a file; what() is "NAME: reason".
class PlacementError : public std::runtime_error {
public:
    PlacementError(const std::string& name, int error);
    PlacementError(const std::string& name, const std::string& why, int error);
    int error() const { return error_; }

private:
    int error_;
};

std::string ErrnoText(int error);

// The stem an output named after fileName takes: the name without its extension and without leading dots
// (an output never becomes a hidden file: ".wav" gives "wav"); "file" when nothing is left.
std::string OutputStem(std::string_view fileName);

// path with "(n)" before the extension of its last component (n = 0: the path itself). A counter the stem
// already ends with is replaced, not doubled ("x(2).mp4" gives "x(3).mp4" for n = 3, never "x(2)(3).mp4").
// The stem is shortened so that the component fits NAME_MAX.
std::string CounterName(const std::string& path, int n);

// Reserves the first free counter name of path by calling create(name), which returns 0 or an errno; EEXIST
// moves on to the next counter. Returns the name; raises PlacementError otherwise.
std::string ReserveCounterName(const std::string& path, const std::function<int(const std::string&)>& create);

// Creates an empty, new hidden file ".NAME.part-XXXXXX" beside target and returns its path; raises
// PlacementError when no such file can be made (a removed folder, a read-only file system).
std::string ReserveHiddenFile(const std::string& target);

// Flushes a written file to its storage: 0 or an errno (a write error the disk reports late shows here).
int SyncFile(const std::string& path);

// Moves from to the name to, failing with EEXIST instead of replacing a file; where the file system cannot
// rename that way (EINVAL, ENOSYS: FUSE, NFS, CIFS, 9p) a hard link and an unlink do the same. 0 or an errno.
int MoveNoReplace(const std::string& from, const std::string& to);

// Syncs the finished file at partial and moves it to target or its next free counter name; returns the name
// it took. Raises PlacementError (partial stays) when that fails.
std::string Publish(const std::string& partial, const std::string& target);

// A finished file and where it goes; published is the name it took.
struct Placement {
    std::string partial;
    std::string target;
    std::string published;
};

// Publishes every file or none: when one fails, those already moved are removed again and the error is
// raised; the partial files are the caller's to remove.
void PublishAll(std::vector<Placement>& files);

// Removes a temporary file; 0, or an errno when it stays (a read-only file system). A missing file is fine.
int RemoveTemporary(const std::string& path);

// The system calls placement makes, replaceable so that tests can stand in for a file system that lacks
// something (RENAME_NOREPLACE, a working fsync, a writable folder). Each returns 0 or -1 with errno set.
struct FileCalls {
    std::function<int(const char* from, const char* to)> renameNoReplace;
    std::function<int(const char* from, const char* to)> link;
    std::function<int(const char* path)> unlink;
    std::function<int(int fd)> fsync;
};
FileCalls SystemFileCalls();
// Installs calls (for tests; none may be placing a file meanwhile) and returns the previous ones.
FileCalls SetFileCalls(FileCalls calls);

}  // namespace core
