/*
 * Turns the argument list, without the program's name, into a CliOptions or a usage error in two
 * stages. One pass sorts every word into a flag, an option value or a file name; the checks then
 * run in a fixed order: help first, then at most one of the four commands, then each command's own
 * rule on files. A conversion is checked last against the preset table: the format name, then the
 * preset, the job count, the size limit and at least one file. Each failure returns at once with
 * its message and no options.
 */
#include "cli/CliOptions.h"

#include "wizard/FitSize.h"
#include "wizard/PresetTable.h"

namespace cli {

namespace {

// A result with no options and only the message, which the caller prints with the usage text.
ParseResult Error(const QString& message) {
    return {std::nullopt, message};
}

}  // namespace

QString UsageText() {
    return QStringLiteral(
        "Usage: reelwright-cli -f FORMAT [-p INDEX] [-o DIR] [-j N] [--max-size SIZE] [--merge] FILE...\n"
        "       reelwright-cli --list-presets [--json]\n"
        "       reelwright-cli --probe [--json] FILE...\n"
        "       reelwright-cli --update-downloader\n"
        "       reelwright-cli --help\n"
        "\n"
        "  -f, --format FORMAT   output format by name as --list-presets shows it (any letter case)\n"
        "  -p, --preset INDEX    preset of the format (default: the format's default preset)\n"
        "  -o, --output DIR      folder for the converted files (default: the current folder)\n"
        "  -j, --jobs N          files converted at the same time, 1 to 16 (default 0: automatic, by\n"
        "                        the cores and memory of the machine)\n"
        "      --max-size SIZE   every output file at most SIZE: 25M or 25MB is 25,000,000 bytes, 25MiB\n"
        "                        26,214,400 (k, KB, KiB, G, GB, GiB likewise); rates are chosen to fit\n"
        "      --merge           join all files into one output file\n"
        "      --list-presets    every format with its class, extension, default and presets\n"
        "      --probe           what the input list shows for each file\n"
        "      --json            JSON instead of text (with --list-presets and --probe)\n"
        "      --update-downloader  fetch the current yt-dlp the program keeps for downloads, check it\n"
        "                        against its release's checksums and print its version\n"
        "  -h, --help            this text\n"
        "\n"
        "Exit status: 0 when every file converted (or the downloader was updated), 1 when any failed, 2 on\n"
        "a usage error, 130 when interrupted.\n");
}

ParseResult ParseCommandLine(const QStringList& arguments) {
    CliOptions o;
    bool list = false, probe = false, help = false, filesOnly = false, update = false;
    QString format, preset, jobs, maxSize;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next word as this option's value and advances i past it, so the value is never
        // read as an option or file; it fails only when the option is the last word, and it
        // accepts a value beginning with '-', so "-o -x" names the folder "-x".
        auto value = [&](QString* out) {
            if (i + 1 >= arguments.size()) return false;
            *out = arguments[++i];
            return true;
        };
        // Files and options may come in any order; after "--" every word is a file, and a lone "-"
        // is always a file name.
        if (filesOnly || !a.startsWith(u'-') || a == QLatin1String("-")) {
            o.files.append(a);
        } else if (a == QLatin1String("--")) {
            filesOnly = true;
        } else if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            help = true;
        } else if (a == QLatin1String("--list-presets")) {
            list = true;
        } else if (a == QLatin1String("--update-downloader")) {
            update = true;
        } else if (a == QLatin1String("--probe")) {
            probe = true;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--merge")) {
            o.merge = true;
        } else if (a == QLatin1String("-f") || a == QLatin1String("--format")) {
            if (!value(&format)) return Error(a + QStringLiteral(" needs a format name"));
        } else if (a == QLatin1String("-p") || a == QLatin1String("--preset")) {
            if (!value(&preset)) return Error(a + QStringLiteral(" needs a preset index"));
        } else if (a == QLatin1String("-j") || a == QLatin1String("--jobs")) {
            if (!value(&jobs)) return Error(a + QStringLiteral(" needs a number"));
        } else if (a == QLatin1String("--max-size")) {
            if (!value(&maxSize)) return Error(a + QStringLiteral(" needs a size such as 25MB"));
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&o.outputDir)) return Error(a + QStringLiteral(" needs a folder"));
        } else {
            return Error(QStringLiteral("unknown option ") + a);
        }
    }
    // Help wins over any other command given with it, but an unknown option or a missing value has
    // already failed in the loop above.
    if (help) {
        o.command = Command::Help;
        return {o, {}};
    }
    // Each command counts once, and -f counts only with a non-empty name; for example "--probe -f
    // MP4" counts 2 and is refused.
    if (int(list) + int(probe) + int(update) + int(!format.isEmpty()) > 1)
        return Error(QStringLiteral("choose one of --list-presets, --probe, --update-downloader and -f"));
    if (update) {
        if (!o.files.isEmpty()) return Error(QStringLiteral("--update-downloader takes no files"));
        o.command = Command::UpdateDownloader;
        return {o, {}};
    }
    if (list) {
        if (!o.files.isEmpty()) return Error(QStringLiteral("--list-presets takes no files"));
        o.command = Command::ListPresets;
        return {o, {}};
    }
    if (probe) {
        if (o.files.isEmpty()) return Error(QStringLiteral("--probe needs at least one file"));
        o.command = Command::Probe;
        return {o, {}};
    }
    if (format.isEmpty()) return Error(QStringLiteral("no format given (-f FORMAT)"));
    const wizard::OutputFormat* found = nullptr;
    // The comparison ignores letter case and the loop does not stop at a match, so of two names
    // equal in all but case the later one would be chosen.
    for (const wizard::OutputFormat& f : wizard::OutputFormats()) {
        if (format.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0) found = &f;
    }
    if (!found)
        return Error(QStringLiteral("unknown format ") + format + QStringLiteral(" (see --list-presets)"));
    o.formatClass = found->Class;
    o.formatIndex = found->Index;
    // The format's default preset holds unless -p names another.
    o.presetIndex = found->DefaultPreset;
    if (!preset.isEmpty()) {
        bool ok = false;
        const int index = preset.toInt(&ok);
        // A value that is not a number, or an index the format lacks, is refused with the range 0
        // to the preset count minus one, for example 0 to 7 for eight presets.
        if (!ok || !wizard::FindPreset(*found, index))
            return Error(QStringLiteral("%1 has no preset %2 (0 to %3)")
                             .arg(QLatin1String(found->Name), preset)
                             .arg(found->Presets.size() - 1));
        o.presetIndex = index;
    }
    if (!jobs.isEmpty()) {
        bool ok = false;
        // jobs is stored before the range check, but a refused value returns only the error, so
        // the stored value is never used.
        o.jobs = jobs.toInt(&ok);
        if (!ok || o.jobs < 0 || o.jobs > app::kMaxSimultaneousConversions)
            return Error(QStringLiteral("-j takes 0 (automatic) to %1, not %2")
                             .arg(app::kMaxSimultaneousConversions)
                             .arg(jobs));
    }
    // Tested for null, not for emptiness as the other values are, so the default string is the
    // only one that skips ParseFitSize.
    if (!maxSize.isNull()) {
        const std::optional<int64_t> bytes = wizard::ParseFitSize(maxSize);
        if (!bytes)
            return Error(QStringLiteral("--max-size takes a size such as 25MB (25,000,000 bytes) or 25MiB "
                                        "(26,214,400 bytes), not \"%1\"")
                             .arg(maxSize));
        o.maxSize = *bytes;
    }
    // Files are required only here for a conversion; probing checked them above, and the other
    // commands refuse them.
    if (o.files.isEmpty()) return Error(QStringLiteral("no files to convert"));
    o.command = Command::Convert;
    return {o, {}};
}

}  // namespace cli
