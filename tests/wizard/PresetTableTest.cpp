/*
 * Checks the preset table against itself and against the settings record: each format's class,
 * index and slot lookups return the very same entry, record defaults match the table, keys and
 * slots are unique, and lookups outside their ranges give null. Further tests pin where the row
 * that keeps the source's streams sits, labels byte for byte, settings that differ from their
 * labels, and the line endings of the two x264 option blocks.
 */
#include "wizard/PresetTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wizard {
namespace {

TEST(PresetTableTest, FormatsAgreeWithTheirClassIndexAndSettingsSlot) {
    const app::TGlobalVars defaults;
    std::set<std::string> keys;
    std::set<int> slotsSeen;
    // Walks the classes as integers from fcVideo to fcAudio, so fcDevice is reached on the way.
    for (int cls = app::fcVideo; cls <= app::fcAudio; ++cls) {
        const auto formats = OutputFormatsOf(static_cast<app::TFormatClass>(cls));
        for (int i = 0; i < static_cast<int>(formats.size()); ++i) {
            const OutputFormat& f = formats[i];
            SCOPED_TRACE(f.Name);
            EXPECT_EQ(f.Class, cls);
            // Addresses are compared, so both lookups must return the table's own entry, and a
            // format's position in its class list is its Index.
            EXPECT_EQ(f.Index, i);
            EXPECT_EQ(FindOutputFormat(cls, i), &f);
            EXPECT_EQ(&OutputFormatOfSlot(f.Slot), &f);
            // A default-constructed record holds the defaults the settings start with.
            EXPECT_EQ(defaults.PresetIndex[f.Slot], f.DefaultPreset) << "record default and table disagree";
            EXPECT_NE(FindPreset(f, f.DefaultPreset), nullptr);
            // insert reports false for an element already present, so a key or slot shared by two
            // formats fails here.
            EXPECT_TRUE(keys.insert(f.PresetKey).second);
            EXPECT_TRUE(slotsSeen.insert(f.Slot).second);
            // For example the format "MP2" must use the list "ImageComboBoxMP2Presets".
            EXPECT_EQ(std::string(f.ListName), std::string("ImageComboBox") + f.Name + "Presets");
            if (cls == app::fcDevice) {
                EXPECT_STREQ(f.Extension, ".mp4");
            }
        }
    }
}

// The row that keeps the source's streams comes right after each container format's own rows, so that an
// index stored before it existed still names the same row (rows added later follow it); the formats added
// after the original ones end with it; no other row keeps streams.
TEST(PresetTableTest, SameAsSourceFollowsEachContainerFormatsOwnRows) {
    struct Case {
        const char* name;
        int ownRows;
    };
    const Case cases[] = {{"AVI", 29}, {"MP4", 19}, {"FLV", 5},  {"MOV", 10},
                          {"3GP", 5},  {"MKV", -1}, {"WebM", -1}};
    for (const OutputFormat& f : OutputFormats()) {
        SCOPED_TRACE(f.Name);
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (std::string(k.name) == f.Name) c = &k;
        // An ownRows of -1 puts the row last: AVI with 29 own rows at 0..28 keeps streams at row
        // 29, while MKV and WebM use their final row. Formats absent from the cases get -1, which
        // no index equals, so none of their rows may keep streams.
        const int row = !c ? -1 : c->ownRows >= 0 ? c->ownRows : static_cast<int>(f.Presets.size()) - 1;
        for (int i = 0; i < static_cast<int>(f.Presets.size()); ++i) {
            // KeepsStreams and the label must agree on every row, not only on the expected one.
            EXPECT_EQ(KeepsStreams(f, i), i == row) << i;
            EXPECT_EQ(std::string(f.Presets[i].Label) == kSameAsSourceLabel, i == row) << i;
        }
    }
    EXPECT_STREQ(kSameAsSourceLabel, "Same as source (no re-encoding)");
}

TEST(PresetTableTest, OutOfRangeLookupsFindNothing) {
    // Class 3 lies past fcAudio, so no format is found.
    EXPECT_EQ(FindOutputFormat(3, 0), nullptr);
    EXPECT_EQ(FindOutputFormat(-1, 0), nullptr);
    EXPECT_EQ(FindOutputFormat(app::fcVideo, app::kVideoFormatCount), nullptr);
    EXPECT_EQ(FindOutputFormat(app::fcDevice, app::kDeviceFormatCount), nullptr);
    EXPECT_EQ(FindOutputFormat(app::fcAudio, app::kAudioFormatCount), nullptr);
    EXPECT_EQ(FindOutputFormat(app::fcAudio, -1), nullptr);
    const OutputFormat& mp2 = *FindOutputFormat(app::fcAudio, 7);
    EXPECT_STREQ(mp2.Name, "MP2");
    // MP2 has rows 0 to 2: -1 and 3 fall outside, 2 is its last.
    EXPECT_EQ(FindPreset(mp2, -1), nullptr);
    EXPECT_EQ(FindPreset(mp2, 3), nullptr);
    EXPECT_NE(FindPreset(mp2, 2), nullptr);
}

// Labels shown byte for byte, blanks and typos included.
TEST(PresetTableTest, LabelsKeepTheirExactBytes) {
    struct Case {
        int cls, format, preset;
        const char* label;
    };
    // clang-format off
    const Case cases[] = {
        {app::fcDevice, 0, 1, "iPod Touch High Quality (H264, 30 fps, 480x320, 2500 kbps; AAC - 160 kbps) "},
        {app::fcDevice, 0, 3, "iPod Touch Economy Quality (H264, 15 fps, 320x240, 500 kbps; AAC - 128 kbps) "},
        {app::fcVideo, 5, 3, "RM - Low Quality  - (256 kbps, Original)"},
        {app::fcVideo, 5, 4, "RM - Least Quality  - (128 kbps, Original)"},
        {app::fcAudio, 0, 2, "FM Radio Quality - PCM: 22050 Hz, Sterro, 24 bits"},
        {app::fcAudio, 2, 4, "WMA Losslesss Audio"},
        {app::fcVideo, 0, 21, "Nindendo Wii Clip"},
        {app::fcVideo, 1, 3, "Apple iPhone/iTouch - (H.264,640x420)"},
        {app::fcAudio, 7, 2, "FM Quality - MPEG layer-2: 22050 Hz, Stereo, 128 kbps"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const Preset* p = FindPreset(*FindOutputFormat(c.cls, c.format), c.preset);
        ASSERT_NE(p, nullptr);
        // Compared as std::string, so trailing blanks and doubled spaces must match too.
        EXPECT_EQ(std::string(p->Label), c.label);
    }
}

// Values that differ from what the label says: the table is what is written.
TEST(PresetTableTest, ValuesThatDifferFromTheirLabels) {
    // Both lookups are dereferenced unchecked, so every coordinate used below must exist in the
    // table.
    const auto preset = [](int cls, int format, int index) {
        return FindPreset(*FindOutputFormat(cls, format), index)->Settings;
    };
    // The table's value is pinned as written, whatever the label reads.
    EXPECT_EQ(preset(app::fcAudio, 4, 1).AudioSampleRate, 22500);
    // rows mended to write what their labels promise: 48000 Hz, 1280x720, 24 fps
    EXPECT_EQ(preset(app::fcAudio, 5, 1).AudioSampleRate, 48000);
    EXPECT_EQ(preset(app::fcAudio, 5, 1).AudioCodec, nullptr);
    EXPECT_EQ(preset(app::fcVideo, 6, 15).AudioBitrate, 196000);
    EXPECT_STREQ(preset(app::fcDevice, 2, 0).FrameSize, "1280x720");
    EXPECT_STREQ(preset(app::fcDevice, 1, 1).FrameRate, "24");
    EXPECT_EQ(preset(app::fcVideo, 8, 0).AudioCodec, nullptr);
    EXPECT_EQ(preset(app::fcVideo, 0, 17).AudioBitrate, 705000);

    const PresetSettings dvd = preset(app::fcVideo, 4, 2);
    EXPECT_EQ(dvd.Target, 3);
    EXPECT_EQ(dvd.TargetNorm, 2);
    const PresetSettings hd = preset(app::fcVideo, 4, 0);
    EXPECT_EQ(hd.VideoMaxRate, 15000000);
    EXPECT_EQ(hd.VideoMinRate, 15000000);
    EXPECT_EQ(hd.VideoBufSize, 6881000);
    // Only row 4 of this format takes its bitrate from the source, with SourceAudioBitrateMax
    // 320000 alongside; row 3 does not.
    EXPECT_TRUE(preset(app::fcAudio, 2, 4).AudioBitrateFromSource);
    EXPECT_EQ(preset(app::fcAudio, 2, 4).SourceAudioBitrateMax, 320000);
    EXPECT_FALSE(preset(app::fcAudio, 2, 3).AudioBitrateFromSource);
}

TEST(PresetTableTest, X264BlocksEndTheirLinesAsTheEngineExpects) {
    const std::string a = kX264BlockA, b = kX264BlockB;
    // Lines end in CRLF: "flags=+loop\r\n" is 13 characters and "i_qfactor=0.71\r\n" is 16. Block
    // A ends with a line ending, while block B's last option "level=21" has none.
    EXPECT_EQ(a.substr(0, 13), "flags=+loop\r\n");
    EXPECT_EQ(a.substr(a.size() - 16), "i_qfactor=0.71\r\n");
    EXPECT_EQ(b.substr(b.size() - 10), "\r\nlevel=21");
    EXPECT_NE(b.find("rc_eq='blurCplx^(1-qComp)'\r\n"), std::string::npos);
    // Device format 3 writes the "psp" container with block B; device format 0 uses block A.
    const OutputFormat& psp = *FindOutputFormat(app::fcDevice, 3);
    EXPECT_STREQ(psp.Common.FileFormat, "psp");
    EXPECT_EQ(psp.Common.ExtOptions, kX264BlockB);
    EXPECT_EQ(FindOutputFormat(app::fcDevice, 0)->Common.ExtOptions, kX264BlockA);
}

}  // namespace
}  // namespace wizard
