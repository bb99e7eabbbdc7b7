/*
 * Turns the edition profile, an INI file read through IniFile, into an EditionProfile record and
 * into the global state. EditionProfileProblem checks the file from the cheapest test to the
 * costliest (stat, file type, size, then parsing the Name) and gives one translated sentence per
 * failure. ReadEditionTitle parses nothing unless that check passes. ReadEditionProfile reads
 * every key with a default and no check of its own. ApplyProfileToGlobals then copies flags and
 * clamped defaults into TGlobalVars.
 */
#include "app/EditionProfile.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/FileNameBytes.h"
#include "app/IniFile.h"
#include "app/UtilFuncs.h"

namespace app {

namespace {
// The texts of this file as the user reads them, translated in the context "EditionProfile".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(EditionProfile)
};
}  // namespace

namespace {
// Every key lives in this one section; IniFile matches section names trimmed and case-folded, so
// "[system]" serves as well.
const QString kSection = QStringLiteral("SYSTEM");
}

// Entry i of each array names the flag that ReadEditionProfile stores at index i of the matching
// EditionProfile array.
const std::array<const char*, kVideoFormatCount> kVideoFormatKeys = {"AVI", "MP4", "FLV", "SWF", "MPEG", "RM",
                                                                     "WMV", "MOV", "3GP", "MKV", "WEBM"};
const std::array<const char*, kDeviceFormatCount> kDeviceFormatKeys = {
    "IPOD", "IPHONE", "APPLETV", "PSP", "BLACKBERRY", "MOBILEPHONE", "IPAD", "ANDROID", "SMARTTV"};
const std::array<const char*, kAudioFormatCount> kAudioFormatKeys = {"WAV", "MP3",  "WMA", "OGG", "AAC",
                                                                     "M4A", "FLAC", "MP2", "OPUS"};

std::optional<int> EditionProfile::SkinNumber() const {
    int32_t value = 0;
    // The text is trimmed and parsed in base 10: " 3 " gives 3, while "", "abc" or a value beyond
    // int32 give no number.
    if (!ParseIniInteger(Skin, &value)) return std::nullopt;
    return value;
}

QString EditionProfilePath(const QString& programDir) {
    // Only the path is built; whether a file is there is settled by EditionProfileProblem.
    return AddTrailingBackslash(programDir) + QStringLiteral("lame.dll");
}

QString EditionProfileProblem(const QString& path) {
    const QString start = Tr::tr("The edition profile %1 ").arg(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular profile passes; errno is read before any
    // other call can change it.
    if (::stat(FileNameToBytes(path).constData(), &st) != 0)
        return start + Tr::tr("cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // A FIFO or device is turned away here, before IniFile ever opens it.
    if (!S_ISREG(st.st_mode)) return start + Tr::tr("is not a regular file.");
    // an edition's profile is a few lines: anything much larger is not one, and is never parsed
    if (st.st_size > kMaxProfileBytes)
        return start +
               Tr::tr("is larger than %1 KiB: it is no edition profile.").arg(kMaxProfileBytes / 1024);
    // A file may pass stat yet fail to open, for example one without read permission.
    const IniFile ini(path);
    if (!ini.Readable()) return start + Tr::tr("cannot be read: %1.").arg(ini.ReadError());
    const QString name = ini.ReadString(kSection, QStringLiteral("Name"), QString()).trimmed();
    if (name.isEmpty()) return start + Tr::tr("names no edition (key \"Name\" of section [SYSTEM]).");
    // The length counts UTF-16 code units, so a character outside the BMP counts as two.
    if (name.size() > kMaxEditionNameLength)
        return start + Tr::tr("names an edition longer than %1 characters.").arg(kMaxEditionNameLength);
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return start + Tr::tr("names an edition with a control character.");
    return QString();
}

QString ReadEditionTitle(const QString& path) {
    // A usable profile is parsed twice, once by the check and once here.
    if (!EditionProfileProblem(path).isEmpty()) return QString();
    return IniFile(path).ReadString(kSection, QStringLiteral("Name"), QString());
}

// A missing or unreadable file gives an IniFile with no sections, so every field keeps its
// default.
EditionProfile ReadEditionProfile(const QString& path) {
    const IniFile ini(path);
    EditionProfile p;
    auto str = [&](const char* key, const QString& def) {
        return ini.ReadString(kSection, QLatin1String(key), def);
    };
    auto flag = [&](const char* key, bool def) { return ini.ReadBool(kSection, QLatin1String(key), def); };
    auto num = [&](const char* key) { return ini.ReadInteger(kSection, QLatin1String(key), 0); };

    p.Name = str("Name", QString());
    p.Version = str("Version", QString());
    // Download and Video default to true, but every format flag defaults to false: a profile that
    // names no formats offers none.
    p.Download = flag("Download", true);
    p.Video = flag("Video", true);
    p.Res = str("Res", QString());
    for (int i = 0; i < kVideoFormatCount; ++i)
        p.VideoFormats[i] = flag(kVideoFormatKeys[i], false);
    for (int i = 0; i < kDeviceFormatCount; ++i)
        p.DeviceFormats[i] = flag(kDeviceFormatKeys[i], false);
    for (int i = 0; i < kAudioFormatCount; ++i)
        p.AudioFormats[i] = flag(kAudioFormatKeys[i], false);
    p.DefaultVideo = num("DefaultVideo");
    p.DefaultDevice = num("DefaultDevice");
    p.DefaultAudio = num("DefaultAudio");
    p.DefaultClass = num("DefaultClass");
    // The raw text is kept, so that SkinNumber can report a Skin value that is not an integer.
    p.Skin = str("Skin", QStringLiteral("0"));
    p.Merge = flag("Merge", false);
    p.Copyright = str("Copyright", QString());
    return p;
}

void ApplyProfileToGlobals(const EditionProfile& profile, TGlobalVars& vars) {
    vars.Download = profile.Download;
    vars.Video = profile.Video;
    vars.Merge = profile.Merge;
    // A class outside 0..2, such as 5 or -1, falls back to fcVideo.
    vars.OutputFormatClass = (profile.DefaultClass >= 0 && profile.DefaultClass <= 2)
                                 ? uint8_t(profile.DefaultClass)
                                 : uint8_t(fcVideo);
    // Only the low byte is kept, with no range check against the format counts: 300 gives 44 and
    // -1 gives 255.
    vars.OutputVideoFormat = uint8_t(profile.DefaultVideo & 0xFF);
    vars.OutputDeviceFormat = uint8_t(profile.DefaultDevice & 0xFF);
    vars.OutputAudioFormat = uint8_t(profile.DefaultAudio & 0xFF);
}

}  // namespace app
