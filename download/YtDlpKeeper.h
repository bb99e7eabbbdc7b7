#pragma once
// The yt-dlp the program keeps for itself: a current single-file release in the user's data folder
// ($XDG_DATA_HOME/<edition title>/yt-dlp, by default under ~/.local/share), updated from a release address
// and verified against the release's own SHA2-256SUMS before it replaces the copy in use. Debian's package is
// years behind the sites it reads; this copy is not. Blocking calls: the run updates on a thread of its own,
// the command line tool on its only one.

#include <QDateTime>
#include <QString>
#include <atomic>

namespace download {

// Where the release's files are found: a folder address under which "yt-dlp" and "SHA2-256SUMS" lie.
inline constexpr const char* kStableReleaseUrl = "https://github.com/yt-dlp/yt-dlp/releases/latest/download";
inline constexpr const char* kNightlyReleaseUrl =
    "https://github.com/yt-dlp/yt-dlp-nightly-builds/releases/latest/download";

// The kept copy's path in its folder (TGlobalVars::YtDlpKeptFolder, the edition's data folder).
QString KeptYtDlpPath(const QString& keptFolder);

// The release address to use: the stored one when set, else the chosen channel's ("nightly", else stable).
QString YtDlpReleaseUrl(const QString& storedUrl, const QString& channel);

inline constexpr int kUpdateStallSeconds = 30;

struct YtDlpUpdateResult {
    bool ok = false;
    QString version;  // what the new copy answered to --version
    QString error;    // why the kept copy stayed as it was
};

// Fetches yt-dlp and SHA2-256SUMS from the release address, checks the file against its line, makes it
// executable, asks it for its version, and only then puts it in place of the kept copy (atomically). Any
// failure leaves the kept copy (or its absence) as it was and removes what was fetched.
// stallSeconds: a server that sends nothing for that long ends the update.
YtDlpUpdateResult UpdateKeptYtDlp(const QString& releaseUrl, const QString& keptFolder,
                                  const std::atomic<bool>* cancel = nullptr,
                                  int stallSeconds = kUpdateStallSeconds);

// When the kept copy was last put in place (invalid when there is none).
QDateTime KeptYtDlpTime(const QString& keptFolder);

// The checksum SHA2-256SUMS gives for the file name (lower-case hex), empty when it lists none.
QByteArray ChecksumFor(const QByteArray& sums, const QByteArray& fileName);

}  // namespace download
