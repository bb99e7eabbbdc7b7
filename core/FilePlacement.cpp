/*
 * Puts finished output files under their final names without ever replacing an existing file.
 * ReserveHiddenFile creates a hidden ".part-" file next to the target; once written, it is synced
 * and moved to the first free name among the target, "stem(1)", "stem(2)" and so on. A move tries
 * rename-without-replace, then a hard link plus unlink, then reserving the name by exclusive
 * creation and renaming over that empty file. The rename, link, unlink and fsync calls sit in a
 * swappable FileCalls set; each use takes a copy under a mutex. Failures are thrown as
 * PlacementError carrying the errno.
 */
#include "core/FilePlacement.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "core/FileNameLength.h"

namespace core {

namespace {

// Counter 0 is the plain name, so up to 10,000 names are tried.
constexpr int kMaxCounter = 9999;

struct SplitName {
    std::string folder;  // with its trailing '/', or empty
    std::string stem;
    std::string ext;  // with its dot, or empty
};

// A name whose only dot is its first (".hidden") is all stem.
SplitName Split(const std::string& path) {
    SplitName s;
    const size_t slash = path.rfind('/');
    s.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        s.stem = base;
    } else {
        s.stem = base.substr(0, dot);
        s.ext = base.substr(dot);
    }
    return s;
}

// The stem without a counter "(N)" at its end.
std::string_view WithoutCounter(std::string_view stem) {
    // Example: "clip(12)" gives "clip"; "clip()" and "clip12)" stay as they are because the digits
    // must sit directly inside a "(" and ")"; "clip (2)" gives "clip " with its space.
    if (stem.size() < 3 || stem.back() != ')') return stem;
    size_t open = stem.size() - 1;
    while (open > 0 && stem[open - 1] >= '0' && stem[open - 1] <= '9')
        --open;
    if (open == 0 || open == stem.size() - 1 || stem[open - 1] != '(') return stem;
    return stem.substr(0, open - 1);
}

std::mutex& CallsLock() {
    static std::mutex m;
    return m;
}
FileCalls& InstalledCalls() {
    static FileCalls calls = SystemFileCalls();
    return calls;
}
// Returns a copy taken under the lock, so a SetFileCalls call during an operation cannot change
// the set that operation is already using.
FileCalls Calls() {
    std::lock_guard lock(CallsLock());
    return InstalledCalls();
}

// A new file at name, or an errno.
int CreateExclusive(const std::string& name) {
    // O_EXCL makes an existing name fail with EEXIST, and O_NOFOLLOW refuses a symbolic link at
    // the name; the descriptor is closed at once because only the name is being reserved.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

}  // namespace

PlacementError::PlacementError(const std::string& name, int error)
    : std::runtime_error(name + ": " + ErrnoText(error)), error_(error) {}

PlacementError::PlacementError(const std::string& name, const std::string& why, int error)
    : std::runtime_error(name + ": " + why + ": " + ErrnoText(error)), error_(error) {}

std::string ErrnoText(int error) {
    char buf[256];
    // Uses the GNU form of strerror_r, which returns a pointer to the text: either buf or a static
    // string.
    return strerror_r(error, buf, sizeof buf);
}

// Examples: "/x/movie.mp4" gives "movie", "a.b.c" gives "a.b", ".wav" gives "wav" and "..." gives
// "file".
std::string OutputStem(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    const size_t dot = fileName.rfind('.');
    // ".wav" is all stem: its name, not an extension without a name
    if (dot != std::string_view::npos && dot > fileName.find_first_not_of('.'))
        fileName = fileName.substr(0, dot);
    const size_t visible = fileName.find_first_not_of('.');
    if (visible == std::string_view::npos) return "file";
    return std::string(fileName.substr(visible));
}

// n 0 keeps the stem; otherwise any counter already on the stem is replaced. Example:
// "out/clip(1).mp4" with n 3 becomes "out/clip(3).mp4", not "clip(1)(3)"; the stem goes with its
// suffix through FitNameMax.
std::string CounterName(const std::string& path, int n) {
    const SplitName s = Split(path);
    if (n <= 0) return s.folder + FitNameMax(s.stem, s.ext);
    const std::string counter = "(" + std::to_string(n) + ")";
    return s.folder + FitNameMax(WithoutCounter(s.stem), counter + s.ext);
}

// create returns 0 or an errno; only EEXIST moves on to the next counter, and any other error
// stops the search at once.
std::string ReserveCounterName(const std::string& path,
                               const std::function<int(const std::string&)>& create) {
    for (int n = 0; n <= kMaxCounter; ++n) {
        const std::string name = CounterName(path, n);
        const int error = create(name);
        if (error == 0) return name;
        if (error != EEXIST) throw PlacementError(name, error);
    }
    throw PlacementError(path, "no free counter name", EEXIST);
}

std::string ReserveHiddenFile(const std::string& target) {
    const SplitName s = Split(target);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 rng(seed());
    const std::string suffix = ".part-XXXXXX";
    // The suffix is 12 bytes, so "." plus the cut stem plus the suffix is at most NAME_MAX; with a
    // NAME_MAX of 255 the stem keeps at most 242 bytes.
    const std::string stem = CutUtf8(s.stem + s.ext, NAME_MAX - 1 - suffix.size());
    // Each try draws 6 characters from 36, and an existing name only costs another try, up to 100
    // tries in all.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail = ".part-";
        for (int i = 0; i < 6; ++i)
            tail += kLetters[rng() % (sizeof kLetters - 1)];
        const std::string name = s.folder + "." + stem + tail;
        const int error = CreateExclusive(name);
        if (error == 0) return name;
        if (error != EEXIST) throw PlacementError(target, error);
    }
    throw PlacementError(target, "no free temporary name", EEXIST);
}

int SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // EINVAL means the file cannot be synced, so it counts as done; any other fsync failure is
    // returned.
    int error = Calls().fsync(fd) == 0 || errno == EINVAL ? 0 : errno;  // EINVAL: nothing to sync there
    // A close error is reported only when fsync did not already fail.
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

int MoveNoReplace(const std::string& from, const std::string& to) {
    const FileCalls calls = Calls();
    if (calls.renameNoReplace(from.c_str(), to.c_str()) == 0) return 0;
    // Only a missing no-replace rename (EINVAL, ENOSYS) falls back; EEXIST and other errors go
    // back to the caller, which moves on to the next counter only for EEXIST.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (calls.link(from.c_str(), to.c_str()) == 0) {
        // The link has already given the file its new name, so the result of removing the old name
        // is not checked.
        calls.unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // no hard links either: the name is reserved by creating it, and the file replaces only that
    if (const int error = CreateExclusive(to)) return error;
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    const int error = errno;
    // The rename failed, so the empty file that reserved the name is removed and the rename's
    // errno is returned.
    calls.unlink(to.c_str());
    return error;
}

namespace {

// Tries the same sequence of counter names as ReserveCounterName, but moves the finished file into
// place instead of creating an empty one.
std::string MoveToFreeName(const std::string& partial, const std::string& target) {
    for (int n = 0; n <= kMaxCounter; ++n) {
        const std::string name = CounterName(target, n);
        const int error = MoveNoReplace(partial, name);
        if (error == 0) return name;
        if (error != EEXIST) throw PlacementError(name, error);
    }
    throw PlacementError(target, "no free file name", EEXIST);
}

void SyncOrRaise(const Placement& f) {
    if (const int error = SyncFile(f.partial)) throw PlacementError(f.target, "cannot be written", error);
}

}  // namespace

std::string Publish(const std::string& partial, const std::string& target) {
    SyncOrRaise({partial, target, {}});
    return MoveToFreeName(partial, target);
}

// All files are synced before any is moved, so a sync failure leaves every name untouched.
void PublishAll(std::vector<Placement>& files) {
    // every file is on the disk before any takes its name
    for (const Placement& f : files)
        SyncOrRaise(f);
    for (size_t i = 0; i < files.size(); ++i) {
        try {
            files[i].published = MoveToFreeName(files[i].partial, files[i].target);
        } catch (const PlacementError&) {
            // On a failed move the files placed before it are unlinked under their new names and
            // those names are cleared, so the batch leaves no partial set of published outputs;
            // the failing file and the files after it keep their ".part-" names.
            for (size_t j = 0; j < i; ++j)
                Calls().unlink(std::exchange(files[j].published, std::string()).c_str());
            throw;
        }
    }
}

// A file that is already gone counts as removed.
int RemoveTemporary(const std::string& path) {
    if (Calls().unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

FileCalls SystemFileCalls() {
    FileCalls calls;
    // renameat2 with RENAME_NOREPLACE fails with EEXIST instead of replacing an existing file.
    calls.renameNoReplace = [](const char* from, const char* to) {
        return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    };
    calls.link = [](const char* from, const char* to) { return ::link(from, to); };
    calls.unlink = [](const char* path) { return ::unlink(path); };
    calls.fsync = [](int fd) { return ::fsync(fd); };
    return calls;
}

// Installs the new set under the lock and returns the one it replaced, so the caller can put it
// back later.
FileCalls SetFileCalls(FileCalls calls) {
    std::lock_guard lock(CallsLock());
    std::swap(InstalledCalls(), calls);
    return calls;
}

}  // namespace core
