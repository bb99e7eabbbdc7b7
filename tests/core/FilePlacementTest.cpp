// How a file comes into place: names (counters, NAME_MAX, never hidden), exclusive reservation, and
// publishing that never replaces a file, also where the file system lacks RENAME_NOREPLACE or hard links,
// and that publishes several files all or none.

#include "core/FilePlacement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace core;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FilePlacement : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/placement-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        SetFileCalls(SystemFileCalls());
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string Written(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    std::string dir_;
};

// A file system that refuses RENAME_NOREPLACE (FUSE, NFS, CIFS, 9p), optionally without hard links.
FileCalls WithoutRenameFlags(bool links) {
    FileCalls calls = SystemFileCalls();
    calls.renameNoReplace = [](const char*, const char*) {
        errno = EINVAL;
        return -1;
    };
    if (!links)
        calls.link = [](const char*, const char*) {
            errno = EPERM;
            return -1;
        };
    return calls;
}

}  // namespace

TEST(FileNames, CounterNamesFitNameMaxAndNeverDouble) {
    const std::string latin1Stem = "lat\xe9";
    const std::string twoByte = std::string(249, 'a') + "\xc3\xa9\xc3\xa9";   // 253 bytes
    const std::string threeByte = std::string(248, 'a') + "\xe2\x82\xac";     // 251 bytes, ends in "€"
    const std::string fourByte = std::string(247, 'a') + "\xf0\x9f\x8e\xac";  // 251 bytes, ends in "🎬"
    const struct {
        std::string path;
        int n;
        std::string expected;
    } cases[] = {
        {"/d/clip.mp4", 0, "/d/clip.mp4"},
        {"/d/clip.mp4", 3, "/d/clip(3).mp4"},
        {"/d/noext", 1, "/d/noext(1)"},
        {"/d/.hidden", 1, "/d/.hidden(1)"},
        {"/d/a.b.mp3", 1, "/d/a.b(1).mp3"},
        {"/d/" + latin1Stem + ".mp4", 1, "/d/" + latin1Stem + "(1).mp4"},
        // an earlier counter is replaced: two programs into one folder never give "x1(2)(1).mp4"
        {"/d/x1(2).mp4", 1, "/d/x1(1).mp4"},
        {"/d/x1(2).mp4", 3, "/d/x1(3).mp4"},
        {"/d/x1(2).mp4", 0, "/d/x1(2).mp4"},
        // not counters: kept
        {"/d/take (a).mp4", 1, "/d/take (a)(1).mp4"},
        {"/d/().mp4", 1, "/d/()(1).mp4"},
        {"/d/(7).mp4", 2, "/d/(2).mp4"},
        // 251 + ".mp4" fits; with "(1)" the stem gives up 3 bytes
        {"/d/" + std::string(251, 's') + ".mp4", 1, "/d/" + std::string(248, 's') + "(1).mp4"},
        // room is 250 bytes: the first "é" would be cut in two, so it goes whole
        {"/d/" + twoByte + ".m", 1, "/d/" + std::string(249, 'a') + "(1).m"},
        // room is 249 bytes: a cut inside the 3-byte "€" takes all of it
        {"/d/" + threeByte + ".mp", 1, "/d/" + std::string(248, 'a') + "(1).mp"},
        // room 249 and 248: a cut after 1 or 2 bytes of the 4-byte "🎬" takes all of it
        {"/d/" + fourByte + ".mp", 1, "/d/" + std::string(247, 'a') + "(1).mp"},
        {"/d/" + fourByte + ".mp4", 1, "/d/" + std::string(247, 'a') + "(1).mp4"},
        // room 250: 3 bytes of the 4-byte "🎬" kept would be a broken character
        {"/d/" + fourByte + ".m", 1, "/d/" + std::string(247, 'a') + "(1).m"},
    };
    for (const auto& c : cases) {
        const std::string got = CounterName(c.path, c.n);
        EXPECT_EQ(got, c.expected) << c.path << " " << c.n;
        EXPECT_LE(fs::path(got).filename().string().size(), size_t(NAME_MAX));
    }
}

TEST(FileNames, AnOutputStemIsNeverHidden) {
    const std::pair<const char*, const char*> cases[] = {
        {"clip.mp4", "clip"}, {"/in/a.b.mp3", "a.b"}, {".wav", "wav"}, {"/in/.wav", "wav"}, {"..wav", "wav"},
        {".x.wav", "x"},      {"noext", "noext"},     {"...", "file"}, {".", "file"},       {"", "file"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(OutputStem(name), stem) << name;
}

TEST_F(FilePlacement, ReservingTakesTheFirstFreeCounterNameAndNeverTruncates) {
    Written("clip.mp4.part", "theirs");
    Written("clip.mp4(1).part", "theirs too");
    std::vector<std::string> asked;
    const std::string got = ReserveCounterName(Path("clip.mp4.part"), [&](const std::string& name) {
        asked.push_back(name);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return errno;
        close(fd);
        return 0;
    });
    EXPECT_EQ(got, Path("clip.mp4(2).part"));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(Slurp(Path("clip.mp4.part")), "theirs");
    // another failure than a taken name is the caller's error, with the name
    try {
        ReserveCounterName(Path("missing/clip.part"), [](const std::string&) { return ENOENT; });
        ADD_FAILURE() << "no error";
    } catch (const PlacementError& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing/clip.part"), std::string::npos) << e.what();
    }
}

TEST_F(FilePlacement, HiddenFilesFitEvenForLongNamesAndNeedAFolder) {
    const std::string partial = ReserveHiddenFile(Path(std::string(251, 'x') + ".mp4"));
    const std::string name = fs::path(partial).filename().string();
    EXPECT_EQ(name[0], '.');
    EXPECT_LE(name.size(), size_t(NAME_MAX));
    EXPECT_NE(ReserveHiddenFile(Path("a.mp4")), ReserveHiddenFile(Path("a.mp4")));
    EXPECT_THROW(ReserveHiddenFile(Path("gone/a.mp4")), PlacementError);
}

// Publishing the same way on a file system with RENAME_NOREPLACE, without it, and without hard links too:
// a free name is taken, a taken name is never replaced, the partial file is gone.
TEST_F(FilePlacement, PublishingNeverReplacesAFileOnAnyFileSystem) {
    const struct {
        const char* kind;
        bool renameFlags, links;
    } systems[] = {{"noreplace", true, true}, {"link", false, true}, {"placeholder", false, false}};
    for (const auto& fsKind : systems) {
        SCOPED_TRACE(fsKind.kind);
        SetFileCalls(fsKind.renameFlags ? SystemFileCalls() : WithoutRenameFlags(fsKind.links));
        const std::string target = Path(std::string(fsKind.kind) + ".mp4");
        const std::string first = Written(".a.part", "first");
        EXPECT_EQ(Publish(first, target), target);
        const std::string second = Written(".b.part", "second");
        Written(std::string(fsKind.kind) + "(1).mp4", "theirs");
        EXPECT_EQ(Publish(second, target), CounterName(target, 2));
        EXPECT_EQ(Slurp(target), "first");
        EXPECT_EQ(Slurp(CounterName(target, 1)), "theirs");
        EXPECT_EQ(Slurp(CounterName(target, 2)), "second");
        EXPECT_FALSE(fs::exists(first));
        EXPECT_FALSE(fs::exists(second));
    }
}

TEST_F(FilePlacement, AFileThatCannotBeSyncedIsNotPublished) {
    FileCalls calls = SystemFileCalls();
    calls.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    SetFileCalls(calls);
    const std::string partial = Written(".a.part", "data");
    try {
        Publish(partial, Path("a.mp4"));
        ADD_FAILURE() << "published";
    } catch (const PlacementError& e) {
        EXPECT_EQ(e.error(), EIO);
    }
    EXPECT_FALSE(fs::exists(Path("a.mp4")));
    EXPECT_TRUE(fs::exists(partial)) << "the caller removes it";
}

TEST_F(FilePlacement, SeveralFilesArePublishedAllOrNone) {
    FileCalls calls = SystemFileCalls();
    calls.renameNoReplace = [system = calls.renameNoReplace](const char* from, const char* to) {
        if (std::strstr(to, "second")) {
            errno = EIO;
            return -1;
        }
        return system(from, to);
    };
    SetFileCalls(calls);
    std::vector<Placement> files = {{Written(".1.part", "1"), Path("first.mp4"), {}},
                                    {Written(".2.part", "2"), Path("second.mp4"), {}}};
    EXPECT_THROW(PublishAll(files), PlacementError);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{".2.part"}) << "the first went again, the second stays";
    EXPECT_EQ(files[0].published, "");

    SetFileCalls(SystemFileCalls());
    files = {{Written(".1.part", "1"), Path("first.mp4"), {}}, {Path(".2.part"), Path("second.mp4"), {}}};
    PublishAll(files);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"first.mp4", "second.mp4"}));
    EXPECT_EQ(files[1].published, Path("second.mp4"));
}

TEST_F(FilePlacement, ATemporaryFileThatStaysIsReported) {
    EXPECT_EQ(RemoveTemporary(Written(".a.part", "x")), 0);
    EXPECT_EQ(RemoveTemporary(Path(".a.part")), 0) << "already gone is fine";
    FileCalls calls = SystemFileCalls();
    calls.unlink = [](const char*) {
        errno = EROFS;
        return -1;
    };
    SetFileCalls(calls);
    EXPECT_EQ(RemoveTemporary(Written(".b.part", "x")), EROFS);
}
