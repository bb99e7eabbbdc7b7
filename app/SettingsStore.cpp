/*
 * Keeps the user's settings and window placements in "system.dat" in the settings folder, through
 * IniFile. Plain settings live in the "System" section. Each window placement has its own section,
 * so one file can hold several windows. Loading starts from the defaults already in TGlobalVars,
 * and each read passes the current value as its default. A stored value replaces it only when it
 * is in range. Both save paths write through WriteSettings, so they always write the same keys,
 * and each ends in one UpdateFile call whose result it returns.
 */
#include "app/SettingsStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

#include "app/IniFile.h"
#include "app/UtilFuncs.h"

namespace app {

namespace {
// The texts of this file as the user reads them, translated in the context "SettingsStore".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(SettingsStore)
};
}  // namespace

namespace {

// The one section that holds every setting; placements use the section names their callers pass.
const QString kSystem = QStringLiteral("System");

// Preset keys in the order they are read and written (M4A before AAC), with their record slot.
struct PresetKey {
    const char* key;
    TPresetSlot slot;
};
// The array is sized by psCount, so the table needs an entry for every preset slot.
constexpr std::array<PresetKey, psCount> kPresetKeys = {{
    {"OutputWAVPreset", psWAV},
    {"OutputMP3Preset", psMP3},
    {"OutputWMAPreset", psWMA},
    {"OutputOGGPreset", psOGG},
    {"OutputM4APreset", psM4A},
    {"OutputAACPreset", psAAC},
    {"OutputFLACPreset", psFLAC},
    {"OutputMP2Preset", psMP2},
    {"OutputAVIPreset", psAVI},
    {"OutputMP4Preset", psMP4},
    {"OutputFLVPreset", psFLV},
    {"OutputSWFPreset", psSWF},
    {"OutputMPEGPreset", psMPEG},
    {"OutputRMPreset", psRM},
    {"OutputWMVPreset", psWMV},
    {"OutputMOVPreset", psMOV},
    {"Output3GPPreset", ps3GP},
    {"OutputiPodPreset", psiPod},
    {"OutputiPhonePreset", psiPhone},
    {"OutputAppleTVPreset", psAppleTV},
    {"OutputPSPPreset", psPSP},
    {"OutputBlackBerryPreset", psBlackBerry},
    {"OutputMobilePhonePreset", psMobilePhone},
    {"OutputiPadPreset", psiPad},
    {"OutputMKVPreset", psMKV},
    {"OutputWebMPreset", psWebM},
    {"OutputAndroidPreset", psAndroid},
    {"OutputSmartTVPreset", psSmartTV},
    {"OutputOpusPreset", psOpus},
}};

// The eighth entry's key is "PreferYouTube18": files of earlier editions use it.
constexpr std::array<const char*, kQualityCount> kQualityKeys = {
    "PreferYouTube1", "PreferYouTube2", "PreferYouTube3", "PreferYouTube4",
    "PreferYouTube5", "PreferYouTube6", "PreferYouTube7", "PreferYouTube18"};

// The key names are ASCII, so Latin-1 converts them unchanged.
QString Key(const char* key) {
    return QString::fromLatin1(key);
}

// A byte field keeps the low 8 bits of the stored integer (files of earlier editions rely on it); a
// byte outside 0..max is out of range and gives the default.
uint8_t ReadByte(const IniFile& ini, const char* key, uint8_t def, int max) {
    // For example, with max 3, a stored 258 keeps its low byte 2 and is accepted. A stored -1
    // becomes 255, is over max, and gives the default.
    const auto value = uint8_t(ini.ReadInteger(kSystem, Key(key), def) & 0xFF);
    return value <= max ? value : def;
}

// Writes every field that LoadSettings reads, except the three yt-dlp entries.
void WriteSettings(IniFile& ini, const TGlobalVars& v) {
    ini.WriteString(kSystem, QStringLiteral("LastOpenDir"), v.LastOpenDir);
    ini.WriteString(kSystem, QStringLiteral("OutputFileDir"), v.OutputFileDir);
    ini.WriteString(kSystem, QStringLiteral("OutputURLDir"), v.OutputURLDir);
    ini.WriteInteger(kSystem, QStringLiteral("OutputFormatClass"), v.OutputFormatClass);
    ini.WriteInteger(kSystem, QStringLiteral("OutputAudioFormat"), v.OutputAudioFormat);
    ini.WriteInteger(kSystem, QStringLiteral("OutputVideoFormat"), v.OutputVideoFormat);
    ini.WriteInteger(kSystem, QStringLiteral("OutputDeviceFormat"), v.OutputDeviceFormat);
    for (const auto& p : kPresetKeys)
        ini.WriteInteger(kSystem, Key(p.key), v.PresetIndex[p.slot]);
    ini.WriteBool(kSystem, QStringLiteral("PlayASoundWhenFinished"), v.PlayASoundWhenFinished);
    ini.WriteBool(kSystem, QStringLiteral("ShutDownWhenFinished"), v.ShutDownWhenFinished);
    ini.WriteBool(kSystem, QStringLiteral("NotifyWhenFinished"), v.NotifyWhenFinished);
    ini.WriteInteger(kSystem, QStringLiteral("SimultaneousConversions"), v.SimultaneousConversions);
    // Written as decimal text, the counterpart of the toLongLong parse in LoadSettings.
    ini.WriteString(kSystem, QStringLiteral("OutputMaxSize"), QString::number(v.OutputMaxSize));
    ini.WriteBool(kSystem, QStringLiteral("PreferYouTubeQuality"), v.PreferYouTubeQuality);
    for (int i = 0; i < kQualityCount; ++i)
        ini.WriteInteger(kSystem, Key(kQualityKeys[i]), v.QualityOrder[i]);
}

// The five keys match those that LoadPlacement reads.
void WritePlacement(IniFile& ini, const QString& section, const WindowPlacement& p) {
    ini.WriteInteger(section, QStringLiteral("x"), p.x);
    ini.WriteInteger(section, QStringLiteral("y"), p.y);
    ini.WriteInteger(section, QStringLiteral("height"), p.height);
    ini.WriteInteger(section, QStringLiteral("width"), p.width);
    ini.WriteBool(section, QStringLiteral("maximized"), p.maximized);
}

// A blank or whitespace-only name means the main settings file.
QString PlacementFile(const QString& file) {
    return file.trimmed().isEmpty() ? SettingsFileName(GlobalVars()) : file;
}

}  // namespace

// AddTrailingBackslash leaves an empty folder empty, so an unset SettingsFolder gives the bare
// name "system.dat".
QString SettingsFileName(const TGlobalVars& vars) {
    return AddTrailingBackslash(vars.SettingsFolder) + QStringLiteral("system.dat");
}

// Returns true only when an existing, readable file was read. Both false cases leave the defaults
// in v. Callers tell them apart by which error text was filled.
bool LoadSettings(TGlobalVars& v, QString* saveError, QString* readError) {
    const IniFile ini(SettingsFileName(v));
    // On a first start the defaults are written at once, so the file exists afterwards. A failed
    // write is reported only through saveError.
    if (!ini.FileExisted()) {
        SaveSettings(v, saveError);
        return false;
    }
    // An unreadable file is never overwritten here. Only readError reports it, and v keeps its
    // defaults.
    if (!ini.Readable()) {
        if (readError)
            *readError = Tr::tr(
                             "The settings file \"%1\" cannot be read (%2). The program starts with its "
                             "default settings and leaves the file as it is.")
                             .arg(ini.FileName(), ini.ReadError());
        return false;
    }
    v.LastOpenDir = ini.ReadString(kSystem, QStringLiteral("LastOpenDir"), v.LastOpenDir);
    v.OutputFileDir = ini.ReadString(kSystem, QStringLiteral("OutputFileDir"), v.OutputFileDir);
    v.OutputURLDir = ini.ReadString(kSystem, QStringLiteral("OutputURLDir"), v.OutputURLDir);
    // The format class accepts 0 through fcAudio, and each format index accepts 0 through its
    // list's count minus one.
    v.OutputFormatClass = ReadByte(ini, "OutputFormatClass", v.OutputFormatClass, fcAudio);
    v.OutputAudioFormat = ReadByte(ini, "OutputAudioFormat", v.OutputAudioFormat, kAudioFormatCount - 1);
    v.OutputVideoFormat = ReadByte(ini, "OutputVideoFormat", v.OutputVideoFormat, kVideoFormatCount - 1);
    v.OutputDeviceFormat = ReadByte(ini, "OutputDeviceFormat", v.OutputDeviceFormat, kDeviceFormatCount - 1);
    // -1 is a list without a selection; the lists themselves bound the upper end.
    for (const auto& p : kPresetKeys) {
        const int32_t index = ini.ReadInteger(kSystem, Key(p.key), v.PresetIndex[p.slot]);
        // A value below -1 is ignored and the slot keeps its default.
        if (index >= -1) v.PresetIndex[p.slot] = index;
    }
    v.PlayASoundWhenFinished =
        ini.ReadBool(kSystem, QStringLiteral("PlayASoundWhenFinished"), v.PlayASoundWhenFinished);
    v.ShutDownWhenFinished =
        ini.ReadBool(kSystem, QStringLiteral("ShutDownWhenFinished"), v.ShutDownWhenFinished);
    v.NotifyWhenFinished = ini.ReadBool(kSystem, QStringLiteral("NotifyWhenFinished"), v.NotifyWhenFinished);
    const int32_t simultaneous =
        ini.ReadInteger(kSystem, QStringLiteral("SimultaneousConversions"), v.SimultaneousConversions);
    // A count outside 0..kMaxSimultaneousConversions keeps the default.
    if (simultaneous >= 0 && simultaneous <= kMaxSimultaneousConversions)
        v.SimultaneousConversions = simultaneous;
    // bytes, as a text: sizes beyond 2 GB are stored too; anything but a size of zero or more keeps "No
    // limit"
    bool sizeOk = false;
    const qlonglong maxSize =
        ini.ReadString(kSystem, QStringLiteral("OutputMaxSize"), QString::number(v.OutputMaxSize))
            .toLongLong(&sizeOk);
    // A non-numeric text or a negative number fails this test and leaves OutputMaxSize unchanged.
    if (sizeOk && maxSize >= 0) v.OutputMaxSize = maxSize;
    v.PreferYouTubeQuality =
        ini.ReadBool(kSystem, QStringLiteral("PreferYouTubeQuality"), v.PreferYouTubeQuality);
    for (int i = 0; i < kQualityCount; ++i)
        v.QualityOrder[i] = ReadByte(ini, kQualityKeys[i], v.QualityOrder[i], kQualityCount - 1);
    // Set by hand (a current yt-dlp outside PATH); never written, so saving keeps the line as it is.
    v.YtDlpPath = ini.ReadString(kSystem, QStringLiteral("YtDlpPath"), v.YtDlpPath);
    v.YtDlpReleaseURL = ini.ReadString(kSystem, QStringLiteral("YtDlpReleaseURL"), v.YtDlpReleaseURL);
    v.YtDlpChannel = ini.ReadString(kSystem, QStringLiteral("YtDlpChannel"), v.YtDlpChannel);
    return true;
}

// On a first start this writes the defaults LoadSettings was given. Its result is UpdateFile's.
bool SaveSettings(const TGlobalVars& v, QString* error) {
    IniFile ini(SettingsFileName(v));
    WriteSettings(ini, v);
    return ini.UpdateFile(error);
}

// Settings and placements go out in one UpdateFile call, not one call each.
bool SaveSettingsAndPlacements(const TGlobalVars& v, const std::vector<SectionPlacement>& placements,
                               QString* error) {
    IniFile ini(SettingsFileName(v));
    WriteSettings(ini, v);
    for (const auto& [section, placement] : placements)
        WritePlacement(ini, section, placement);
    return ini.UpdateFile(error);
}

// sw and sh are the screen's width and height. The result always lies within 0..sw by 0..sh when
// those are non-negative.
WindowPlacement LoadPlacement(const QString& section, const WindowPlacement& current, int sw, int sh,
                              const QString& file) {
    const IniFile ini(PlacementFile(file));
    // The maximized flag defaults to false, not to current.maximized.
    const bool maximized = ini.ReadBool(section, QStringLiteral("maximized"), false);
    // 64-bit throughout: hand-edited extreme values must not overflow.
    int64_t x = ini.ReadInteger(section, QStringLiteral("x"), current.x);
    int64_t y = ini.ReadInteger(section, QStringLiteral("y"), current.y);
    int64_t height = ini.ReadInteger(section, QStringLiteral("height"), current.height);
    int64_t width = ini.ReadInteger(section, QStringLiteral("width"), current.width);
    // The stored rectangle counts only if it has a positive size and overlaps the screen
    // somewhere.
    const bool onScreen = width > 0 && height > 0 && x < sw && x + width > 0 && y < sh && y + height > 0;
    if (!onScreen) {
        // Nothing sensible is stored: the window opens centred at its current size.
        width = std::clamp<int64_t>(current.width, 0, std::max(sw, 0));
        height = std::clamp<int64_t>(current.height, 0, std::max(sh, 0));
        // For example, a 1920x1080 screen with current 800x600 gives (560, 240, 800, 600). The
        // width and height are clamped first, so a window larger than the screen lands at 0, 0.
        return {int((sw - width) / 2), int((sh - height) / 2), int(width), int(height), maximized};
    }
    width = std::min<int64_t>(width, sw);
    height = std::min<int64_t>(height, sh);
    // Shrinking comes first, then shifting. On a 1920-wide screen, x 1800 with width 400 is moved
    // to x 1520.
    if (x + width > sw) x = sw - width;
    if (y + height > sh) y = sh - height;
    // Moves the window back onto the screen at the left or top edge. Width and height were already
    // capped at the screen size, so it still fits.
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);
    return {int(x), int(y), int(width), int(height), maximized};
}

// Writes only this section's keys; the rest of the file is left as it is.
bool SavePlacement(const QString& section, const WindowPlacement& p, const QString& file, QString* error) {
    IniFile ini(PlacementFile(file));
    WritePlacement(ini, section, p);
    return ini.UpdateFile(error);
}

}  // namespace app
