/*
 * Checks the settings file kept in the settings folder. The tests cover its exact first-start
 * content, a full round trip, upgrades from older files, repair of damaged values, refusal of
 * unreadable files, and window placements stored beside the settings. LoadSettings reads the file
 * into a TGlobalVars; when the file is absent, it writes the record's current values and returns
 * false. SaveSettings and SaveSettingsAndPlacements write the record back. Keys absent from the
 * file leave fields as they were, bad values are replaced key by key, and LoadPlacement clamps a
 * stored window to the screen.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "TempDir.h"
#include "app/IniFile.h"
#include "app/SettingsStore.h"

using namespace app;

namespace {

// The folder fields are fixed so the written file is the same under any home folder; the settings
// folder is the temporary folder with the trailing slash folder names carry.
TGlobalVars DefaultsIn(const TempDir& tmp) {
    TGlobalVars v;
    v.SettingsFolder = tmp.path() + "/";
    v.LastOpenDir = v.OutputFileDir = v.OutputURLDir = "/home/user/Documents";
    return v;
}

TEST(SettingsStore, FirstStartWritesEveryKeyAtItsDefault) {
    TempDir tmp;
    TGlobalVars v = DefaultsIn(tmp);
    // No file yet: LoadSettings returns false and writes the record as it stands, so the second
    // call finds the file.
    EXPECT_FALSE(LoadSettings(v));
    // Keys come in a fixed order in one [System] section; the eight PreferYouTube keys, numbered 1
    // to 7 and 18, hold the quality order 1, 2, 3, 0, 4, 5, 6, 7.
    const QByteArray expected =
        "[System]\n"
        "LastOpenDir=/home/user/Documents\nOutputFileDir=/home/user/Documents\nOutputURLDir=/home/user/"
        "Documents\n"
        "OutputFormatClass=0\nOutputAudioFormat=0\nOutputVideoFormat=0\nOutputDeviceFormat=0\n"
        "OutputWAVPreset=3\nOutputMP3Preset=2\nOutputWMAPreset=1\nOutputOGGPreset=3\nOutputM4APreset=0\n"
        "OutputAACPreset=3\nOutputFLACPreset=5\nOutputMP2Preset=0\nOutputAVIPreset=3\nOutputMP4Preset=3\n"
        "OutputFLVPreset=1\nOutputSWFPreset=1\nOutputMPEGPreset=5\nOutputRMPreset=1\nOutputWMVPreset=16\n"
        "OutputMOVPreset=7\nOutput3GPPreset=2\nOutputiPodPreset=5\nOutputiPhonePreset=1\n"
        "OutputAppleTVPreset=1\nOutputPSPPreset=1\nOutputBlackBerryPreset=1\nOutputMobilePhonePreset=1\n"
        "OutputiPadPreset=0\nOutputMKVPreset=1\nOutputWebMPreset=1\nOutputAndroidPreset=0\n"
        "OutputSmartTVPreset=2\nOutputOpusPreset=3\nPlayASoundWhenFinished=0\nShutDownWhenFinished=0\n"
        "NotifyWhenFinished=1\nSimultaneousConversions=0\nOutputMaxSize=0\nPreferYouTubeQuality=1\n"
        "PreferYouTube1=1\nPreferYouTube2=2\nPreferYouTube3=3\nPreferYouTube4=0\nPreferYouTube5=4\n"
        "PreferYouTube6=5\nPreferYouTube7=6\nPreferYouTube18=7\n";
    EXPECT_EQ(tmp.read("system.dat"), expected);
    EXPECT_TRUE(LoadSettings(v));  // now it exists
}

TEST(SettingsStore, RoundTripKeepsEveryField) {
    TempDir tmp;
    TGlobalVars out = DefaultsIn(tmp);
    out.LastOpenDir = "/media/clips/";
    // A value containing '=' and a non-ASCII folder must survive, so the reader has to split each
    // line at its first '='.
    out.OutputFileDir = "/out/with = sign/";
    out.OutputURLDir = "/dl/Ü/";
    out.OutputFormatClass = 2;
    out.OutputAudioFormat = 7;
    out.OutputVideoFormat = 8;
    out.OutputDeviceFormat = 6;
    for (int i = 0; i < psCount; ++i)
        out.PresetIndex[i] = 100 + i;
    out.PresetIndex[psM4A] = -1;  // a list without selection
    out.PlayASoundWhenFinished = true;
    out.ShutDownWhenFinished = true;
    out.NotifyWhenFinished = false;  // on by default
    out.SimultaneousConversions = 16;
    // 3,000,000,000 exceeds 2,147,483,647, so the size must be stored and parsed as a 64-bit
    // number.
    out.OutputMaxSize = 3'000'000'000;  // beyond what a 32-bit number holds
    out.PreferYouTubeQuality = false;
    out.QualityOrder = {7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(SaveSettings(out));

    TGlobalVars in = DefaultsIn(tmp);
    ASSERT_TRUE(LoadSettings(in));
    EXPECT_EQ(in.LastOpenDir, out.LastOpenDir);
    EXPECT_EQ(in.OutputFileDir, out.OutputFileDir);
    EXPECT_EQ(in.OutputURLDir, out.OutputURLDir);
    EXPECT_EQ(in.OutputFormatClass, 2);
    EXPECT_EQ(in.OutputAudioFormat, 7);
    EXPECT_EQ(in.OutputVideoFormat, 8);
    EXPECT_EQ(in.OutputDeviceFormat, 6);
    // The whole preset array is compared at once, covering every slot including the -1.
    EXPECT_EQ(in.PresetIndex, out.PresetIndex);
    EXPECT_TRUE(in.PlayASoundWhenFinished);
    EXPECT_TRUE(in.ShutDownWhenFinished);
    EXPECT_FALSE(in.NotifyWhenFinished);
    EXPECT_EQ(in.SimultaneousConversions, 16);
    EXPECT_EQ(in.OutputMaxSize, 3'000'000'000);
    EXPECT_FALSE(in.PreferYouTubeQuality);
    EXPECT_EQ(in.QualityOrder, out.QualityOrder);
}

// A file written before the formats added after the original 24 opens on the same class, format and presets;
// the added formats start at their defaults, and indexes of the added formats are taken where they exist.
TEST(SettingsStore, AFileFromBeforeTheAddedFormatsKeepsItsChoice) {
    TempDir tmp;
    // Only a few keys are present; the five slots checked below have no key and must keep the
    // values of a fresh TGlobalVars.
    tmp.write(
        "system.dat",
        "[System]\nOutputFormatClass=1\nOutputVideoFormat=8\nOutputDeviceFormat=6\nOutputAudioFormat=7\n"
        "OutputMP4Preset=18\nOutputiPadPreset=2\nOutputMP2Preset=1\n");
    TGlobalVars v = DefaultsIn(tmp);
    ASSERT_TRUE(LoadSettings(v));
    // Class 1 in the file is read as fcDevice.
    EXPECT_EQ(v.OutputFormatClass, fcDevice);
    EXPECT_EQ(v.OutputVideoFormat, 8);
    EXPECT_EQ(v.OutputDeviceFormat, 6);
    EXPECT_EQ(v.OutputAudioFormat, 7);
    EXPECT_EQ(v.PresetIndex[psMP4], 18);
    EXPECT_EQ(v.PresetIndex[psiPad], 2);
    EXPECT_EQ(v.PresetIndex[psMP2], 1);
    // A default-constructed record supplies the expected values, so the check follows any change
    // of defaults.
    const TGlobalVars defaults;
    for (TPresetSlot added : {psMKV, psWebM, psAndroid, psSmartTV, psOpus})
        EXPECT_EQ(v.PresetIndex[added], defaults.PresetIndex[added]);

    // Video format 10 and device format 8 are in range and kept, while audio format 9 is out of
    // range.
    tmp.write("system.dat", "[System]\nOutputVideoFormat=10\nOutputDeviceFormat=8\nOutputAudioFormat=9\n");
    TGlobalVars later = DefaultsIn(tmp);
    ASSERT_TRUE(LoadSettings(later));
    EXPECT_EQ(later.OutputVideoFormat, 10);  // WebM
    EXPECT_EQ(later.OutputDeviceFormat, 8);  // SmartTV
    EXPECT_EQ(later.OutputAudioFormat, 0);   // past the last audio format: the default
}

TEST(SettingsStore, DamagedFileGivesDefaultsPerKey) {
    TempDir tmp;
    // Each line tests one rule of the reader: a line without '=' before the section and the
    // trailing binary bytes are skipped, values are trimmed (" 4 " reads as 4), and unknown keys
    // such as PreferYouTube8 are ignored.
    tmp.write("system.dat",
              "garbage line without equals\n"
              "[System]\n"
              "OutputFormatClass=258\n"        // bytes keep their low 8 bits: 2 (Audio)
              "OutputAudioFormat=abc\n"        // not a number: default
              "OutputMP3Preset=99999999999\n"  // too big: default
              "OutputWAVPreset= 4 \n"
              "PreferYouTube8=0\n"  // not the key of the eighth entry
              "PreferYouTube18=3\n"
              "PreferYouTube1=300\n"     // 44 after the low 8 bits: no quality type, the default
              "OutputVideoFormat=11\n"   // no such format: the default
              "OutputDeviceFormat=-1\n"  // 255: the default
              "OutputMP4Preset=-5\n"     // below "no selection": the default
              "OutputAVIPreset=-1\n"
              "PlayASoundWhenFinished=yes\n"
              "SimultaneousConversions=17\n"  // more than the setting offers: automatic
              "OutputMaxSize=25MB\n"          // not a number of bytes: no limit
              "\x01\x02\xff\xfe binary noise\n");
    TGlobalVars v = DefaultsIn(tmp);
    // Setting 5 before loading shows that an unparsable audio format keeps the value already in
    // the record, not a fixed default.
    v.OutputAudioFormat = 5;  // the profile's default
    ASSERT_TRUE(LoadSettings(v));
    EXPECT_EQ(v.OutputFormatClass, 2);
    EXPECT_EQ(v.OutputAudioFormat, 5);
    // 99999999999 does not fit, so the MP3 preset falls back to 2, its first-start default.
    EXPECT_EQ(v.PresetIndex[psMP3], 2);
    EXPECT_EQ(v.PresetIndex[psWAV], 4);
    // PreferYouTube18 is the eighth entry, index 7. Index 3 keeps 0 from the default of
    // PreferYouTube4. Index 0 keeps 1 because 300 becomes 44, which is no quality type.
    EXPECT_EQ(v.QualityOrder[7], 3);
    EXPECT_EQ(v.QualityOrder[3], 0);
    EXPECT_EQ(v.QualityOrder[0], 1);
    EXPECT_EQ(v.OutputVideoFormat, 0);
    EXPECT_EQ(v.OutputDeviceFormat, 0);
    // -5 is below -1 and resets to the MP4 default 3, while -1 itself is kept as no selection.
    EXPECT_EQ(v.PresetIndex[psMP4], 3);
    EXPECT_EQ(v.PresetIndex[psAVI], -1);
    // "yes" is not taken as true; 17 conversions reads as 0, automatic; "25MB" reads as 0, no
    // limit.
    EXPECT_FALSE(v.PlayASoundWhenFinished);
    EXPECT_EQ(v.SimultaneousConversions, 0);
    EXPECT_EQ(v.OutputMaxSize, 0);
    EXPECT_EQ(v.LastOpenDir, "/home/user/Documents");  // missing key: the current value
}

TEST(SettingsStore, AnUnreadableFileIsReportedAndLeftAlone) {
    TempDir tmp;
    QDir().mkdir(tmp.path("system.dat"));  // there, but no file to read (root reads every file)
    TGlobalVars v = DefaultsIn(tmp);
    v.OutputFileDir = "/kept/";
    QString saveError, readError;
    // LoadSettings reports the read error with the file's name and leaves the record untouched. It
    // does not try to create the file, so saveError stays empty.
    EXPECT_FALSE(LoadSettings(v, &saveError, &readError));
    EXPECT_TRUE(readError.contains("system.dat"));
    EXPECT_TRUE(saveError.isEmpty());  // no attempt to create it
    EXPECT_EQ(v.OutputFileDir, "/kept/");
    // Saving also refuses, and the folder is still there afterwards, so nothing replaced it with a
    // file.
    EXPECT_FALSE(SaveSettingsAndPlacements(v, {{"Form", {1, 2, 3, 4, false}}}));
    EXPECT_TRUE(QFileInfo(tmp.path("system.dat")).isDir());
}

TEST(SettingsStore, CloseWritesSettingsAndPlacementsTogetherAndKeepsTheRest) {
    TempDir tmp;
    // A comment line, another window's section and an unknown section with a non-ASCII byte exist
    // before the save.
    tmp.write(
        "system.dat",
        "; hand-written note\n[FormLog]\nx=5\ny=6\nheight=7\nwidth=8\nmaximized=0\n[Extra]\nkeep=\xE9\n");
    TGlobalVars v = DefaultsIn(tmp);
    ASSERT_TRUE(SaveSettingsAndPlacements(v, {{"Form", {10, 20, 760, 550, true}}}));
    const QByteArray text = tmp.read("system.dat");
    // The earlier text must come back byte for byte as the start of the file, with the [System]
    // and [Form] sections following it.
    EXPECT_TRUE(text.startsWith(
        "; hand-written note\n[FormLog]\nx=5\ny=6\nheight=7\nwidth=8\nmaximized=0\n[Extra]\nkeep=\xE9\n"));
    const IniFile ini(tmp.path("system.dat"));
    // 16 is the WMV preset's first-start default, showing the settings were written in the same
    // save as the placement.
    EXPECT_EQ(ini.ReadInteger("System", "OutputWMVPreset", -1), 16);
    EXPECT_EQ(ini.ReadInteger("Form", "width", -1), 760);
    EXPECT_TRUE(ini.ReadBool("Form", "maximized", false));
}

TEST(SettingsStore, SaveIntoMissingFolderFails) {
    TempDir tmp;
    TGlobalVars v = DefaultsIn(tmp);
    // The settings folder does not exist, and SaveSettings must fail with a message rather than
    // succeed silently.
    v.SettingsFolder = tmp.path() + "/gone/";
    QString error;
    EXPECT_FALSE(SaveSettings(v, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Placement, ClampsToTheScreen) {
    TempDir tmp;
    const QString file = tmp.path("p.dat");
    // The screen is 1024 by 768; centring the current 760 by 550 gives x = (1024 - 760) / 2 = 132
    // and y = (768 - 550) / 2 = 109.
    const WindowPlacement current{10, 20, 760, 550, false};
    struct Case {
        const char* stored;
        WindowPlacement expected;
    } cases[] = {
        {"", {10, 20, 760, 550, false}},                                         // nothing stored
        {"x=100\ny=50\nwidth=760\nheight=550\n", {100, 50, 760, 550, false}},    // fits
        {"x=300\ny=300\nwidth=5000\nheight=550\n", {0, 218, 1024, 550, false}},  // wider than the screen
        {"x=900\ny=700\nwidth=760\nheight=550\n", {264, 218, 760, 550, false}},  // off the right and bottom
        {"x=-50\ny=-9\nwidth=760\nheight=550\nmaximized=1\n", {0, 0, 760, 550, true}},
        {"x=abc\ny=\n", {10, 20, 760, 550, false}},
        // Nothing of the window on the screen, or no size: centred at the current size.
        {"x=3000\ny=10\nwidth=-100\nheight=550\n", {132, 109, 760, 550, false}},
        {"x=10\ny=10\nwidth=0\nheight=550\nmaximized=1\n", {132, 109, 760, 550, true}},
        {"x=1024\ny=0\nwidth=760\nheight=550\n", {132, 109, 760, 550, false}},
        {"x=-760\ny=0\nwidth=760\nheight=550\n", {132, 109, 760, 550, false}},
        {"x=0\ny=-2147483648\nwidth=760\nheight=-2147483648\n", {132, 109, 760, 550, false}},
        {"x=2147483647\ny=2147483647\n", {132, 109, 760, 550, false}},
        {"x=-2000000000\ny=0\nwidth=2147483647\nheight=550\n", {0, 0, 1024, 550, false}},  // no overflow
    };
    // Windows partly off screen are pushed back: x = 900 becomes 1024 - 760 = 264, and y = 700
    // becomes 768 - 550 = 218. A width of 5000 is cut to 1024 at x = 0. A window with nothing on
    // screen (one starting at x = 1024 or ending at x = 0), or with no positive size, is centred
    // at the current size.
    for (const auto& c : cases) {
        tmp.write("p.dat", QByteArray("[Form]\n") + c.stored);
        // Unparsable values fall back to the current placement. In the last case, x + width would
        // overflow int, yet the expected result is x = 0 with width 1024.
        const WindowPlacement p = LoadPlacement("Form", current, 1024, 768, file);
        EXPECT_EQ(p.x, c.expected.x) << c.stored;
        EXPECT_EQ(p.y, c.expected.y) << c.stored;
        EXPECT_EQ(p.width, c.expected.width) << c.stored;
        EXPECT_EQ(p.height, c.expected.height) << c.stored;
        EXPECT_EQ(p.maximized, c.expected.maximized) << c.stored;
    }
}

TEST(Placement, SavesMaximizedLastAndDefaultsToTheSettingsFile) {
    TempDir tmp;
    // With the global settings folder pointed at the temporary folder, a blank file argument makes
    // SavePlacement write system.dat there.
    GlobalVars().SettingsFolder = tmp.path() + "/";
    ASSERT_TRUE(SavePlacement("FormLog", {1, 2, 300, 200, true}, "  "));
    // Keys are written in the order x, y, height, width, then maximized.
    EXPECT_EQ(tmp.read("system.dat"), "[FormLog]\nx=1\ny=2\nheight=200\nwidth=300\nmaximized=1\n");
    // The global is cleared again so later tests do not write into a removed folder.
    GlobalVars().SettingsFolder.clear();
}

}  // namespace
