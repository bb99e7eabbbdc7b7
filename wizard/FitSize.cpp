/*
 * Offers the fixed output size limits and converts between a size in bytes and the text a user
 * types or reads. ParseFitSize takes either a plain byte count followed by the word bytes, or a
 * decimal number with k, m or g, optionally followed by i and b. FitChoiceValue also reads the
 * no-limit text, translated or in English, and blank input as 0. FitChoiceText and FitSizeText
 * turn a stored size back into text.
 */
#include "wizard/FitSize.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>

#include "engine/fit/FitPlan.h"

namespace wizard {

namespace {

// clang-format off
const FitChoice kChoices[] = {
    {QT_TRANSLATE_NOOP("FitSize", "No limit"), 0},
    {"8 MB",     8'000'000},
    {"10 MB",   10'000'000},
    {"20 MB",   20'000'000},
    {"25 MB",   25'000'000},
    {"50 MB",   50'000'000},
    {"100 MB", 100'000'000},
};
// clang-format on

constexpr double kLargest = 1e12;

}  // namespace

std::span<const FitChoice> FitChoices() {
    return kChoices;
}

std::optional<int64_t> ParseFitSize(const QString& text) {
    // a size in bytes says so: "26,214,400 bytes"
    static const QRegularExpression inBytes(QStringLiteral(R"(^\s*(\d{1,3}(?:,\d{3})+|\d+)\s*bytes\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch b = inBytes.match(text); b.hasMatch()) {
        const qlonglong bytes = b.captured(1).remove(u',').toLongLong();
        // Zero and anything above kLargest (1e12) are refused. toLongLong gives 0 when the digit
        // run overflows, so such a run also fails here.
        if (bytes < 1 || bytes > qlonglong(kLargest)) return std::nullopt;
        return int64_t(bytes);
    }
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d+(?:\.\d+)?)\s*([kmg])(i?)(b?)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // "KiB" needs its B; "Ki" alone is no unit anyone writes
    if (!m.captured(3).isEmpty() && m.captured(4).isEmpty()) return std::nullopt;
    const bool binary = !m.captured(3).isEmpty();
    // The unit letter picks the power of the unit base: k is 1, m is 2, g is 3.
    const int power = QStringLiteral("kmg").indexOf(m.captured(2).toLower()) + 1;
    // The i makes the base 1024, otherwise 1000: "7.5MB" is 7.5 × 1000² = 7,500,000 bytes, and
    // "25MiB" is 25 × 1024² = 26,214,400 bytes.
    const double unit = std::pow(binary ? 1024.0 : 1000.0, power);
    const double bytes = m.captured(1).toDouble() * unit;
    // The negated test also refuses NaN. floor drops fractions of a byte, so "0.0005k" is 0.5
    // bytes and is refused, while "1.5k" gives 1500.
    if (!(bytes >= 1) || bytes > kLargest) return std::nullopt;
    return int64_t(std::floor(bytes));
}

QString FitChoiceLabel(const FitChoice& choice) {
    return QCoreApplication::translate("FitSize", choice.Text);
}

QString FitChoiceText(int64_t bytes) {
    // Zero or a negative size means no limit.
    return bytes <= 0 ? FitChoiceLabel(kChoices[0]) : FitSizeText(bytes);
}

std::optional<int64_t> FitChoiceValue(const QString& text) {
    const QString t = text.trimmed();
    // "No limit" as the user reads it, or in English (typed, or kept from another language)
    if (t.isEmpty() || t.compare(QLatin1String(kChoices[0].Text), Qt::CaseInsensitive) == 0 ||
        t.compare(FitChoiceLabel(kChoices[0]), Qt::CaseInsensitive) == 0)
        return 0;
    return ParseFitSize(t);
}

QString FitSizeText(int64_t bytes) {
    // A whole number of MiB that is not also a whole multiple of 100,000 bytes is shown in MiB:
    // 26,214,400 gives "25 MiB". 25,000,000 is not a whole MiB, so it goes to engine::SizeText.
    if (bytes % 100000 != 0 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    return QString::fromStdString(engine::SizeText(bytes));
}

}  // namespace wizard
