#pragma once
// The "Fit into:" choice: the sizes offered, and a size as a person writes it ("25MB", "25 M", "7.5MB",
// "25MiB", "26,214,400 bytes"): MB and M are millions of bytes, MiB is 1,048,576 bytes; likewise k/KB/KiB
// and G/GB/GiB.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace wizard {

// One entry of the choice: its text and its size in bytes (0: no limit).
struct FitChoice {
    const char* Text;
    int64_t Bytes;
};

// "No limit" first, then the sizes of today's chat apps and mail: 8, 10, 20, 25, 50 and 100 MB.
std::span<const FitChoice> FitChoices();
// A choice's text as the user reads it (in the user's language).
QString FitChoiceLabel(const FitChoice& choice);

// The size the text names in bytes, or nothing when it names none (no number, no unit, an unknown unit,
// zero or less, more than 1 TB).
std::optional<int64_t> ParseFitSize(const QString& text);

// How a size is shown in the choice: "25 MB" for whole tenths of megabytes, "25 MiB", else the bytes.
QString FitSizeText(int64_t bytes);

// The choice's text for a stored size ("No limit" for 0), and the size a choice's text stands for
// ("No limit" or nothing typed: 0); nothing when the text names no size.
QString FitChoiceText(int64_t bytes);
std::optional<int64_t> FitChoiceValue(const QString& text);

}  // namespace wizard
