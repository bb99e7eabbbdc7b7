/*
 * Checks how an edition's profile file is read, validated and applied, and how the settings, skin
 * and library folders and the branding rows are derived from the edition's title.
 * ReadEditionProfile turns the file's [SYSTEM] keys into an EditionProfile and uses defaults for
 * absent keys. ApplyProfileToGlobals copies the profile's choices into a TGlobalVars.
 * EditionProfileProblem returns an empty string for a usable file, or a sentence naming the path
 * and the reason. The folder tests pass titles straight to SettingsFolderName and
 * EnsureSettingsFolder, and the branding test looks rows up by title.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "TempDir.h"
#include "app/EditionBranding.h"
#include "app/EditionProfile.h"
#include "app/Folders.h"

using namespace app;

namespace {

TEST(EditionProfile, MissingFileGivesAllDefaults) {
    TempDir tmp;
    // The temporary folder holds no profile, so every field must come out at its default rather
    // than fail.
    const EditionProfile p = ReadEditionProfile(EditionProfilePath(tmp.path()));
    // The profile's path is the program folder joined with a fixed file name; this check needs no
    // file on disk.
    EXPECT_EQ(EditionProfilePath("/opt/x"), "/opt/x/lame.dll");
    EXPECT_TRUE(p.Name.isEmpty());
    EXPECT_TRUE(p.Download);
    // Download and Video default to on and Merge to off, so an edition without a profile offers
    // downloads and video.
    EXPECT_TRUE(p.Video);
    EXPECT_FALSE(p.Merge);
    // An absent Skin key yields 0, unlike an unparsable one, which yields no value at all.
    EXPECT_EQ(p.SkinNumber(), 0);
    for (bool f : p.VideoFormats)
        EXPECT_FALSE(f);
    for (bool f : p.DeviceFormats)
        EXPECT_FALSE(f);
    for (bool f : p.AudioFormats)
        EXPECT_FALSE(f);
}

TEST(EditionProfile, ReadsKeysAndSeedsTheRecord) {
    TempDir tmp;
    // Res is kept as the string "2", not as a number, and the format keys each set one slot of the
    // three format arrays.
    tmp.write("lame.dll",
              "[SYSTEM]\nName=Reelwright Audio\nVersion=2.1.0.5\nDownload=0\nRes=2\nWAV=1\nmp3=1\nIPAD=1\n"
              "3GP=1\nDefaultAudio=258\nDefaultClass=5\nDefaultVideo=8\nSkin=3\nMerge=1\nCopyright=Us\n");
    const EditionProfile p = ReadEditionProfile(tmp.path("lame.dll"));
    EXPECT_EQ(ReadEditionTitle(tmp.path("lame.dll")), "Reelwright Audio");
    EXPECT_EQ(p.Version, "2.1.0.5");
    EXPECT_EQ(p.Res, "2");
    EXPECT_FALSE(p.Download);
    // The set format keys are expected at audio slots 0 and 1, device slot 6 and video slot 8;
    // unset slots such as audio slot 2 stay off.
    EXPECT_TRUE(p.AudioFormats[0] && p.AudioFormats[1] && p.DeviceFormats[6] && p.VideoFormats[8]);
    EXPECT_FALSE(p.AudioFormats[2]);
    EXPECT_EQ(p.SkinNumber(), 3);

    TGlobalVars v;
    // Applying does not copy every default verbatim: a class number outside the known classes is
    // replaced and the audio default is cut to its low byte.
    ApplyProfileToGlobals(p, v);
    EXPECT_FALSE(v.Download);
    EXPECT_TRUE(v.Merge);
    EXPECT_EQ(v.OutputFormatClass, fcVideo);  // 5 is not a class
    EXPECT_EQ(v.OutputAudioFormat, 2);        // low 8 bits of 258: WMA
    EXPECT_EQ(v.OutputVideoFormat, 8);
}

TEST(EditionProfile, SkinThatIsNotAnIntegerIsReported) {
    TempDir tmp;
    // Words, fractions, an empty value and a number beyond int's range all count as not an
    // integer; 99999999999 exceeds 2147483647.
    for (const char* bad : {"Skin=blue", "Skin=1.5", "Skin=", "Skin=99999999999"}) {
        tmp.write("lame.dll", QByteArray("[SYSTEM]\n") + bad + "\n");
        // SkinNumber returns an optional, so a bad value can be told apart from the 0 of a missing
        // key.
        EXPECT_FALSE(ReadEditionProfile(tmp.path("lame.dll")).SkinNumber().has_value()) << bad;
    }
}

// A profile that cannot be an edition's refuses start-up with a sentence naming the file and the reason;
// the large one is refused before it is parsed.
TEST(EditionProfile, ABrokenProfileIsRefusedWithAClearReason) {
    TempDir tmp;
    QByteArray noise(4096, '\0');
    // A fixed-seed recurrence fills 4 KiB with bytes that are the same on every run, so a failure
    // can be reproduced.
    uint32_t x = 12345;
    for (char& c : noise)
        c = char((x = x * 1103515245 + 12345) >> 16);
    const struct {
        const char* what;
        QString path;
        QByteArray content;  // written when not empty
        const char* reason;
    } cases[] = {
        {"missing", tmp.path("none/lame.dll"), {}, "No such file"},
        {"random bytes", tmp.path("noise.dll"), noise, "names no edition"},
        {"a device", "/dev/zero", {}, "not a regular file"},
        {"a folder", tmp.path(), {}, "not a regular file"},
        {"no name", tmp.path("noname.dll"), "[SYSTEM]\nVersion=1\nName=  \n", "names no edition"},
        {"a name of 10 MB", tmp.path("huge.dll"), "[SYSTEM]\nName=" + QByteArray(10 << 20, 'x') + "\n",
         "larger than 64 KiB"},
        {"a long name", tmp.path("long.dll"), "[SYSTEM]\nName=" + QByteArray(129, 'x') + "\n",
         "longer than 128"},
        {"a control character", tmp.path("ctl.dll"), "[SYSTEM]\nName=A\x1b[2JB\n", "control character"},
        {"a direction override", tmp.path("rlo.dll"),
         "[SYSTEM]\nName=A\xe2\x80\xae"
         "B\n",
         "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only cases with content write a file, under the case's file name in the temporary
        // folder; the missing path, the device and the folder are used as they stand.
        if (!c.content.isEmpty()) tmp.write(QFileInfo(c.path).fileName(), c.content);
        const QString problem = EditionProfileProblem(c.path);
        // Every refusal must name both the path and its reason, and ReadEditionTitle must give an
        // empty title for the same file.
        EXPECT_TRUE(problem.contains(c.path)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << problem.toStdString();
        EXPECT_EQ(ReadEditionTitle(c.path), "");
    }
    // 128 characters is the longest accepted name, one fewer than the refused case.
    tmp.write("good.dll", "[SYSTEM]\nName=" + QByteArray(128, 'x') + "\n");
    EXPECT_EQ(EditionProfileProblem(tmp.path("good.dll")), "");
    // A name containing path separators is accepted because SettingsFolderName later turns the
    // separators into spaces, as the folder test shows.
    tmp.write("traversal.dll", "[SYSTEM]\nName=../../x\n");
    EXPECT_EQ(EditionProfileProblem(tmp.path("traversal.dll")), "")
        << "a usable title; its folder is made safe";
}

TEST(Folders, SettingsFolderFromTitle) {
    // The title becomes a single folder under the config folder, with a trailing slash.
    EXPECT_EQ(SettingsFolderName("/home/u/.config", "Reelwright Video Converter"),
              "/home/u/.config/Reelwright Video Converter/");
    // Slashes, newlines and tabs each become a space, so "../../x" gives ".. .. x" and cannot
    // climb out of the config folder.
    EXPECT_EQ(SettingsFolderName("/home/u/.config", "AC/DC Tools"), "/home/u/.config/AC DC Tools/");
    EXPECT_EQ(SettingsFolderName("/home/u/.config", "../.."), "/home/u/.config/.. ../");
    EXPECT_EQ(SettingsFolderName("/home/u/.config", "../../x"), "/home/u/.config/.. .. x/");
    EXPECT_EQ(SettingsFolderName("/home/u/.config", "A\nB\tC"), "/home/u/.config/A B C/");
    // one folder, however long the title
    const QString folder = SettingsFolderName("/home/u/.config", QString(300, u'\u00e9'));
    EXPECT_EQ(folder, "/home/u/.config/" + QString(127, u'\u00e9') + "/");
    // Titles that would name the config folder itself or its parent.
    for (const char* title : {"", "   ", ".", "..", " .. ", "/", "//"}) {
        EXPECT_EQ(SettingsFolderName("/home/u/.config", title), "/home/u/.config/Reelwright Video Converter/")
            << '"' << title << '"';
    }
    // The skin number is appended to res under sounds; an empty number leaves plain res.
    EXPECT_EQ(SkinFolderName("/opt/rw", "2"), "/opt/rw/sounds/res2/");
    EXPECT_EQ(SkinFolderName("/opt/rw", ""), "/opt/rw/sounds/res/");
    // The engine library folder has no trailing slash, unlike the other folder names.
    EXPECT_EQ(EngineLibraryFolder("/opt/rw"), "/opt/rw/lib");
}

TEST(Folders, SettingsFolderIsCreatedOrFallsBack) {
    TempDir tmp;
    const QString config = tmp.path("fresh-home/.config");  // the config folder itself does not exist yet
    // Missing parents are created along with the settings folder itself.
    EXPECT_EQ(EnsureSettingsFolder(config, "A/B"), config + "/A B/");
    EXPECT_TRUE(QFileInfo(config + "/A B").isDir());
    tmp.write("blocker", "a file where the folder should be");
    // When a plain file stands at the config path, the folder cannot be made, and the config path
    // itself plus a slash is returned instead.
    EXPECT_EQ(EnsureSettingsFolder(tmp.path("blocker"), "X"), tmp.path("blocker") + "/");
}

TEST(EditionBranding, RowsMatchByTitleOrFamilyPrefix) {
    struct Case {
        const char* title;
        const char* row;  // nullptr: no row
    } cases[] = {
        {"Reelwright Video Converter", "Reelwright Video Converter"},
        {"Reelwright Video Converter ", nullptr},  // whole titles compare exactly
        {"ReelKit Free MP3 Converter", "ReelKit Free"},
        {"ReelKit Fre", nullptr},
        {"Studio Media Converter", "Studio Media Converter"},
        {"Reelwright Pro Converter", "Reelwright Pro Converter"},
        {"", nullptr},
    };
    // A trailing space defeats a whole-title row, and a title shorter than a family prefix matches
    // nothing.
    for (const auto& c : cases) {
        const EditionBrandingRow* row = FindEditionBranding(c.title);
        if (!c.row) {
            EXPECT_EQ(row, nullptr) << c.title;
        } else {
            ASSERT_NE(row, nullptr) << c.title;
            EXPECT_EQ(row->Title, c.row);
        }
    }
    // These lookups dereference the returned pointer directly, which is only sound because the
    // loop above proved these rows exist.
    EXPECT_TRUE(FindEditionBranding("Studio Media Converter")->MinimalChrome);
    EXPECT_TRUE(FindEditionBranding("Reelwright Pro Converter")->CompactAbout);
    // An edition with minimal chrome uses the main icon instead of a family icon; an unknown title
    // gets an empty name.
    EXPECT_EQ(EditionIconName("Studio Media Converter"), "reelwright");  // minimal chrome: the main icon
    EXPECT_EQ(EditionIconName("ReelKit Free DVD Ripper"), "reelkit");
    EXPECT_EQ(EditionIconName("Unknown"), "");
}

}  // namespace
