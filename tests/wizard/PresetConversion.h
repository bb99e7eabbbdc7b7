#pragma once
// One preset applied through the job builder to a source file, and what the file it made holds as the probe
// reads it: the conversions the preset tests share.

#include <QString>
#include <string>
#include <vector>

#include "wizard/PresetTable.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace wizard {

struct Outcome {
    std::string error;  // setup or conversion error, empty when the file was made
    bool opened = false;
    QString path;
    std::string log;  // the job builder's lines
    std::string video, audio;
    int width = 0, height = 0;
    AVRational fps{0, 1};
    int channels = 0, sampleRate = 0;
};

struct PresetRow {
    const OutputFormat* format;
    int preset;
};

// The probe names a stream's codec by its decoder ("mp3float"); this is the codec's own name.
std::string ShortName(const std::string& description);

// Converts source with the preset into a fresh folder and reads the result back.
Outcome Convert(const OutputFormat& format, int presetIndex, const QString& source);

// Converts through each of the rows on two threads.
std::vector<Outcome> ConvertAll(const std::vector<PresetRow>& rows, const QString& source);

}  // namespace wizard
