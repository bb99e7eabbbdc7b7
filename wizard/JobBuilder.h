#pragma once
// The conversion job builder: turns the input rows and the Step2 output choice into tasks of the encoder
// and the progress rows of the conversion page, one log line per file accepted or refused.

#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "engine/EncoderRecords.h"

namespace engine {
class TFFDecoder;
class TFFEncoder;
}  // namespace engine

namespace wizard {

// What the builder needs of one input row. Per-file mode reads only the path (the file is probed again);
// merge mode shows the values stored when the file was listed.
struct InputRecord {
    QString Path;          // full path
    int64_t Duration = 0;  // microseconds; 0 when the listing did not know it
    int Width = 0;
    int Height = 0;
    double AspectRatio = 0;  // display aspect ratio
};

// The output choice the builder reads from the global record.
struct OutputChoice {
    int FormatClass = app::fcVideo;
    int FormatIndex = 0;
    int PresetIndex = -1;
    QString OutputDir;        // with a trailing separator
    int64_t MaxFileSize = 0;  // "Fit into:" in bytes; 0 no limit

    static OutputChoice FromGlobals(const app::TGlobalVars& g);
};

// One row of the progress list: caption and four sub-items, plus the task's input duration.
struct ProgressRow {
    QString Name;                // file name without folder
    QString Duration;            // duration text
    QString Status;              // per-file: "Waiting..."; merge: width x height
    QString Progress;            // per-file: empty; merge: aspect ratio
    QString Path;                // per-file: the input's folder; merge: the joined output path
    int64_t InputDuration = -1;  // microseconds, below 0 when unknown
    QString Warning;             // a finished task's warning (kept output, told in the log and summary too)
};

struct JobBatch {
    std::vector<ProgressRow> Rows;
    int64_t BatchDuration = 0;         // sum of the known durations of the rows
    std::vector<QString> OutputFiles;  // per task: the output path it writes
    // per task: a plain reason the task cannot succeed, known before it runs (empty when none), shown with
    // the engine's own message should the task fail
    std::vector<QString> FailureHints;
};

// Extension of the chosen format (".avi"); empty for a class or format outside the tables.
QString OutputExtension(int formatClass, int formatIndex);

// What the presets that follow their source read of it; 0 or below where it is not known.
struct SourceFacts {
    int AudioBitrate = -1;      // of the first audio stream
    int Channels = -1;          // of the first audio stream
    int Width = 0, Height = 0;  // the picture as it is shown (upright)
    double AspectRatio = 0;     // display aspect ratio
    int FrameRateNum = 0, FrameRateDen = 0;
    int BitsPerSample = 0;  // of the picture's samples (8, 10, ...)
};

// The probed facts of the decoder's open file.
SourceFacts SourceFactsOf(engine::TFFDecoder& decoder);

// Class setting and preset values of the choice written into options (which InitOutputOptions started).
// The source's audio bit rate is used by the preset that keeps it; the source's channel count is kept by
// the preset that keeps surround sound; the picture's size, rate and depth by the presets that fit their
// target's limits. Facts not known leave the preset's own values (or the engine's defaults).
void ApplyOutputChoice(const OutputChoice& choice, engine::TOutputOptions& options,
                       const SourceFacts& source);
void ApplyOutputChoice(const OutputChoice& choice, engine::TOutputOptions& options, int sourceAudioBitrate,
                       int sourceChannels = -1);

// The size ("WxH") a picture of this shown size and display aspect ratio gets to fit within box ("WxH"),
// keeping its shape with square pixels and even sides; empty when it fits already (or is not known).
std::string FitWithin(const char* box, int width, int height, double aspectRatio);
// The frame rate ("30", "30000/1001") a source of this rate gets under a highest rate; empty when it keeps
// its own (or it is not known).
std::string RateWithin(int maxRate, int num, int den);

class JobBuilder {
public:
    using LogFn = std::function<void(const QString&)>;
    JobBuilder(engine::TFFEncoder& encoder, LogFn log);

    // Per-file mode: every input is probed and becomes its own task with its own output.
    JobBatch BuildConvertJobs(const std::vector<InputRecord>& inputs, const OutputChoice& choice);
    // Per-file mode, one part of a large batch: up to count inputs from *next on become tasks (after the
    // encoder's present ones), fewer when stop() says so before a file; *next moves past the inputs looked
    // at. Names given out by earlier parts stay taken (BuildConvertJobs starts afresh).
    JobBatch BuildConvertJobsPart(const std::vector<InputRecord>& inputs, size_t* next, size_t count,
                                  const OutputChoice& choice, const std::function<bool()>& stop);
    // Merge mode: the accepted inputs become the inputs of task 0, joined into "Output_Merge" + extension.
    JobBatch BuildMergeJob(const std::vector<InputRecord>& inputs, const OutputChoice& choice);

private:
    void AddConvertJob(const QString& path, const OutputChoice& choice, JobBatch& batch);
    engine::TOutputOptions BuildOutputOptions(const OutputChoice& choice);
    engine::TInputOptions BuildInputOptions();
    void AddConvertTask(const engine::TInputOptions& io, const engine::TOutputOptions& oo, JobBatch& batch);
    // Output folder + a name not taken on disk nor given out earlier in this batch.
    QString ReserveOutputName(const QString& folder, const QString& candidate);
    // Logs, on the first use of a preset in this builder, what it writes in place of its label's promise.
    void NoteFallback(const OutputChoice& choice, int audioBitrate);

    engine::TFFEncoder& encoder_;
    LogFn log_;
    QSet<QString> reserved_;  // names given out in the current batch
    QSet<QString> noted_;     // fall-back notes already logged
};

}  // namespace wizard
