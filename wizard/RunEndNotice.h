#pragma once
// RunEndNotice: what the desktop notification says when a conversion or download run ends ("12 files
// converted, 1 failed"), in the user's language.

#include <QString>

namespace wizard {

struct RunEndNotice {
    QString summary;  // the note's heading
    QString body;     // the counts
};

// A conversion run: files converted, failed and stopped by a cancel (each part only when it is not zero,
// the converted count always).
RunEndNotice ConversionEndNotice(int succeeded, int failed, int cancelled);
// A download run: links downloaded and failed.
RunEndNotice DownloadEndNotice(int succeeded, int failed);

}  // namespace wizard
