/*
 * Maps each quality type to its tag, label and dialog row, and turns the user's quality order into
 * download attempts. Attempt 0 is the default stream; attempt k from 1 to kQualityCount uses the
 * type at order[k-1] for its tag, extension and stream address. QualityOrderEditor holds the order
 * as dialog rows with a selection, reorders them by swapping neighbours, and turns them back into
 * type numbers through their tags.
 */
#include "download/Quality.h"

#include <QCoreApplication>

#include <QStringList>

#include "download/VideoInfo.h"

namespace download {

namespace {
// The texts of this file as the user reads them, translated in the context "Quality".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(Quality)
};
}  // namespace

namespace {

// tag is the key matched by QualityLabel and QualityTypeOfTag, label is the one-line caption, and
// row holds the columns the order dialog shows.
struct QualityText {
    const char* tag;
    const char* label;
    QualityRow row;
};

// Indexed by quality type. The dialog's picture sizes are written as the dialog has always shown them.
const std::array<QualityText, app::kQualityCount>& Texts() {
    // Built once on first use; entries must stay in quality type order, because QualityTag and
    // QualityRowOf index the table by type.
    static const std::array<QualityText, app::kQualityCount> kTexts = {{
        {"[HQ6]",
         "[HQ6] - (FLV, 480 x 360, Mono 44KHz MP3)",
         {"[HQ6]", "FLV", "480 x 360", "Mono 44KHz MP3"}},
        {"[HQ18]",
         "[HQ18] - (MP4(H.264), 640 x 360, Stereo 44KHz AAC)",
         {"[HQ18]", "MP4(H.264)", "640 x 360", "Stereo 44KHz AAC"}},
        {"[HQ35]",
         "[HQ35] - (FLV, 854 x 480, Stereo 44KHz AAC)",
         {"[HQ35]", "FLV", "854 x 480", "Stereo 44KHz AAC"}},
        {"[HQ22]",
         "[HQ22] - (MP4(H.264), 1280 x 720, Stereo 44KHz AAC)",
         {"[HQ22]", "MP4(H.264)", "1280x720", "Stereo 44KHz AAC"}},
        {"[HQ13]", "[HQ13] - (3GP, 176 x 144, Stereo 8KHz)", {"[HQ13]", "3GP", "176x144", "Stereo 8KHz"}},
        {"[HQ17]",
         "[HQ17] - (3GP, 176 x 144, Stereo 44KHz AAC)",
         {"[HQ17]", "3GP", "176x144", "Stereo 44KHz AAC"}},
        {"[HQ34]",
         "[HQ34] - (FLV, 640 x 360, Stereo 44KHz AAC)",
         {"[HQ34]", "FLV", "640 x 360", "Stereo 44KHz AAC"}},
        {"[HQ37]",
         "[HQ37] - (MP4(H.264), 1920 x 1080, Stereo 44KHz AAC)",
         {"[HQ37]", "MP4(H.264)", "1920x1080", "Stereo 44KHz AAC"}},
    }};
    return kTexts;
}

bool ValidType(int type) {
    return type >= 0 && type < app::kQualityCount;
}

}  // namespace

QString QualityTag(int type) {
    // A type outside the table yields the default label instead of a tag.
    return QString::fromLatin1(ValidType(type) ? Texts()[type].tag : kDefaultQualityLabel);
}

QString QualityLabel(const QString& text) {
    for (const auto& t : Texts())
        if (text == QLatin1String(t.tag)) return QString::fromLatin1(t.label);
    // Text that matches no tag also yields the default label.
    return QString::fromLatin1(kDefaultQualityLabel);
}

int QualityTypeOfTag(const QString& tag) {
    for (int type = 0; type < app::kQualityCount; ++type)
        if (tag == QLatin1String(Texts()[type].tag)) return type;
    // An unknown tag maps to type 0.
    return 0;
}

QString AttemptTag(int attempt, const QualityOrder& order) {
    if (attempt == 0) return QString::fromLatin1(kDefaultQualityLabel);
    // A negative attempt, or one past the order's length, has no tag, so TryNextText then ends in
    // an empty text.
    if (attempt < 1 || attempt > app::kQualityCount) return {};
    return QualityTag(order[attempt - 1]);
}

QString TryNextText(int failedAttempt, const QualityOrder& order) {
    // Example: failedAttempt 0 gives the default label, kTryNextText, then the tag of order[0].
    return AttemptTag(failedAttempt, order) + QLatin1String(kTryNextText) +
           AttemptTag(failedAttempt + 1, order);
}

QString AttemptExtension(int attempt, const QualityOrder& order) {
    // Outside 1..kQualityCount the extension is .flv, the same value StreamExtension returns for
    // an invalid type.
    if (attempt < 1 || attempt > app::kQualityCount) return QStringLiteral(".flv");
    return StreamExtension(order[attempt - 1]);
}

QString AttemptURL(int attempt, const QualityOrder& order, const app::TGlobalVars& streams) {
    if (attempt == 0) return streams.StreamDefault;
    if (attempt < 1 || attempt > app::kQualityCount) return {};
    const int type = order[attempt - 1];
    // A type outside the table gives an empty address rather than reading past StreamSlots.
    return ValidType(type) ? streams.StreamSlots[type] : QString();
}

QString QualitySummary(bool preferQuality, const QualityOrder& order) {
    if (!preferQuality) return QString::fromLatin1(kDefaultQualityLabel);
    QStringList tags;
    for (const uint8_t type : order)
        tags << QualityTag(type);
    return Tr::tr("Prefer: %1").arg(tags.join(QStringLiteral(" > ")));
}

std::optional<QualityRow> QualityRowOf(int type) {
    if (!ValidType(type)) return std::nullopt;
    return Texts()[type].row;
}

void QualityOrderEditor::Fill(const QualityOrder& order) {
    rows_.clear();
    for (const uint8_t type : order)
        if (const auto row = QualityRowOf(type)) rows_.push_back(*row);
    // Filling clears the selection; MoveUp and MoveDown do nothing until selected_ is set.
    selected_ = -1;
}

bool QualityOrderEditor::Swap(int a, int b) {
    const int n = static_cast<int>(rows_.size());
    // A selection is required and both indices must lie inside rows_, so moving the first row up
    // (b is -1) or the last row down (b equals n) fails here.
    if (selected_ < 0 || a < 0 || b < 0 || a >= n || b >= n) return false;
    std::swap(rows_[a], rows_[b]);
    // The selection moves with the row.
    selected_ = b;
    return true;
}

bool QualityOrderEditor::MoveUp() {
    return Swap(selected_, selected_ - 1);
}

bool QualityOrderEditor::MoveDown() {
    return Swap(selected_, selected_ + 1);
}

QualityOrder QualityOrderEditor::Result() const {
    QualityOrder order{};
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint8_t>(i < rows_.size() ? QualityTypeOfTag(rows_[i].type) : 0);
    return order;
}

}  // namespace download
