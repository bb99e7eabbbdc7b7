/*
 * Turns option text into name/value pairs. NormalizeOptionText trims the text and unifies line
 * breaks to LF. SplitOptionText then cuts the text at each LF and at the first "=" of each line,
 * drops blank lines and keeps the pairs in text order.
 */
#include "engine/options/OptionText.h"

namespace engine {

std::string NormalizeOptionText(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string out;
    out.reserve(trimmed.size());
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == '\r') {
            // A CR LF pair becomes one LF; the LF is skipped here.
            if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
            out += '\n';
        } else if (c == '<' && trimmed.compare(i, 6, "<CRLF>") == 0) {
            out += '\n';
            // Together with the loop's ++i, this skips all six characters of "<CRLF>". The match
            // is case-sensitive.
            i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<OptionLine> SplitOptionText(std::string_view text) {
    const std::string norm = NormalizeOptionText(text);
    std::vector<OptionLine> lines;
    size_t pos = 0;
    // Using <= lets a last line without an LF be read. An empty text yields one blank line, which
    // is skipped, so the result is empty.
    while (pos <= norm.size()) {
        size_t end = norm.find('\n', pos);
        if (end == std::string::npos) end = norm.size();
        const std::string_view line(norm.data() + pos, end - pos);
        if (!Trim(line).empty()) {
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                lines.push_back({ToLower(line), ""});
            else
                lines.push_back({ToLower(line.substr(0, eq)), std::string(line.substr(eq + 1))});
        }
        pos = end + 1;
    }
    return lines;
}

bool OptionIsTrue(std::string_view value) {
    return value != "0";
}

}  // namespace engine
