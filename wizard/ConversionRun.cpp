#include "wizard/ConversionRun.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "app/FileNameBytes.h"
#include "core/Dispatcher.h"
#include "wizard/PresetTable.h"
#include "wizard/SimultaneousConversions.h"

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "ConversionRun".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(ConversionRun)
};
}  // namespace

namespace {

constexpr double kMicrosecondsPerDay = 86400.0 * 1000000.0;
constexpr double kMillisecondsPerDay = 86400.0 * 1000.0;
const QString kDots = QStringLiteral("...");

// The largest picture a task of the batch holds: its source's or the preset's output size, whichever is
// larger; 0 when no task has video.
int64_t LargestFramePixels(engine::TFFEncoder& encoder, const OutputChoice& choice) {
    int64_t largest = 0;
    const OutputFormat* format = FindOutputFormat(choice.FormatClass, choice.FormatIndex);
    const Preset* preset = format ? FindPreset(*format, choice.PresetIndex) : nullptr;
    int width = 0, height = 0;
    if (preset && preset->Settings.FrameSize &&
        std::sscanf(preset->Settings.FrameSize, "%dx%d", &width, &height) == 2)
        largest = int64_t(width) * height;
    for (int i = 0; i < encoder.TasksCount(); ++i) {
        engine::TFFDecoder* source = encoder.TaskInputDecoder(i, 0);
        engine::TVideoStreamInfo video;
        if (source && source->FirstVideoStreamIndex() >= 0 &&
            source->GetVideoStreamInfo(source->FirstVideoStreamIndex(), video))
            largest = std::max(largest, int64_t(std::max(video.Width, 0)) * std::max(video.Height, 0));
    }
    return largest;
}

}  // namespace

ConversionRun::ConversionRun(app::TGlobalVars& globals, ConversionRunView& view, QString soundFolder)
    : globals_(globals),
      view_(view),
      soundFolder_(std::move(soundFolder)),
      encoder_(std::make_unique<engine::TFFEncoder>()) {
    // The handlers stay attached for the encoder's life; DetachEvents silences them instead of replacing
    // them, so no engine thread ever reads a handler while the main thread changes it.
    encoder_->OnProgress = [this](engine::TFFEncoder*, engine::PProgressInfo info) {
        if (attached_) OnProgress(*info);
    };
    encoder_->OnTerminate = [this](engine::TFFEncoder*, const engine::TTerminateInfo& info) {
        // A task cut short leaves no file behind: the engine removes what it wrote under its temporary name.
        if (!attached_) return;
        if (info.TaskIndex >= 0)
            core::mainDispatcher().runSync([this, info] {
                if (attached_) OnTaskTerminated(info);
            });
        else
            OnRunEnded();
    };
    status_ = {kDots, kDots, kDots, kDots, QStringLiteral("0%"), 0};
}

ConversionRun::~ConversionRun() {
    Detach();
    alive_.reset();
    encoder_.reset();  // stops and joins every task and notifier
}

QString ConversionRun::FormatDayTime(double days) {
    if (!(days > 0)) days = 0;  // also catches NaN
    const double withinDay = days - std::floor(days);
    const int64_t seconds = static_cast<int64_t>(std::llround(withinDay * 86400.0)) % 86400;
    return QString::asprintf("%d:%02d:%02d", static_cast<int>(seconds / 3600),
                             static_cast<int>((seconds / 60) % 60), static_cast<int>(seconds % 60));
}

void ConversionRun::PostConvertStart() {
    core::mainDispatcher().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && attached_) Start();
    });
}

void ConversionRun::Start() {
    view_.ProcessPendingEvents();
    merge_ = globals_.Merge;
    choice_ = OutputChoice::FromGlobals(globals_);
    inputs_ = view_.InputRecords();
    nextInput_ = 0;
    cancelled_ = false;
    builder_ =
        std::make_unique<JobBuilder>(*encoder_, [this](const QString& line) { view_.AppendLog(line); });
    rows_.clear();
    outputFiles_.clear();
    failureHints_.clear();
    workDone_.clear();
    ended_.clear();
    inFlight_.clear();
    rowBase_ = 0;
    globals_.BatchDuration = 0;
    globals_.ConvertTotal = 0;
    globals_.ConvertErrors.clear();
    globals_.ConvertSucceeded = 0;
    globals_.ConvertCancelled = 0;
    globals_.ConvertStartTime = QDateTime::currentDateTime();
    globals_.DoneDuration = 0;
    status_ = {kDots, kDots, kDots, kDots, QStringLiteral("0%"), 0};
    running_ = true;
    if (merge_) {
        StartMerge();
        return;
    }
    StartNextPart();
}

void ConversionRun::StartMerge() {
    JobBatch batch = builder_->BuildMergeJob(inputs_, choice_);
    nextInput_ = inputs_.size();
    rows_ = std::move(batch.Rows);
    outputFiles_ = std::move(batch.OutputFiles);
    failureHints_ = std::move(batch.FailureHints);
    globals_.BatchDuration = batch.BatchDuration;
    view_.ShowProgressRows(rows_, merge_);
    const bool empty = encoder_->TasksCount() == 0;
    // A join that had to leave out a refused input is counted with that input as failed.
    const int refused = static_cast<int>(inputs_.size() - rows_.size());
    globals_.ConvertTotal = empty ? 0 : 1 + refused;
    if (!empty && refused > 0)
        globals_.ConvertErrors
            << Tr::tr("%1 of the files could not be joined; the log says why.").arg(refused);
    terminatedCount_ = 0;
    workDone_.assign(encoder_->TasksCount(), 0);
    ended_.assign(encoder_->TasksCount(), false);
    ShowStatus();
    if (empty) {
        if (!inputs_.empty())
            globals_.ConvertErrors << Tr::tr("None of the files could be added to the conversion; %1.")
                                          .arg(view_.WhereReasonsAre());
        PostEmptyEnd();
        return;
    }
    simultaneous_ = 1;  // a join is one task
    encoder_->StartTask(simultaneous_);
}

// A large batch is converted in parts: the files of a part are probed and become tasks, the part converts,
// its tasks are cleared, and the next part follows. The first files convert within seconds, the memory
// holds one part's tasks, and a stop is honoured between any two files.
void ConversionRun::StartNextPart() {
    while (true) {
        if (encoder_->TasksCount() > 0) encoder_->ClearTasks();
        rowBase_ = static_cast<int>(rows_.size());
        if (StopRequested()) cancelled_ = true;
        if (cancelled_ || nextInput_ >= inputs_.size()) break;
        JobBatch batch = builder_->BuildConvertJobsPart(inputs_, &nextInput_, partSize_, choice_,
                                                        [this] { return StopRequested(); });
        const int tasks = encoder_->TasksCount();
        if (tasks > 0 && StopRequested()) {
            // stopped while the part was set up: none of its tasks runs, and none is left to be told
            encoder_->ClearTasks();
            cancelled_ = true;
            break;
        }
        for (ProgressRow& row : batch.Rows)
            rows_.push_back(std::move(row));
        for (QString& file : batch.OutputFiles)
            outputFiles_.push_back(std::move(file));
        for (QString& hint : batch.FailureHints)
            failureHints_.push_back(std::move(hint));
        globals_.BatchDuration += batch.BatchDuration;
        globals_.ConvertTotal = static_cast<int>(rows_.size());
        workDone_.resize(rows_.size(), 0);
        ended_.resize(rows_.size(), false);
        if (rowBase_ == 0)
            view_.ShowProgressRows(rows_, merge_);
        else if (static_cast<int>(rows_.size()) > rowBase_)
            view_.AddProgressRows(rows_, rowBase_);
        if (tasks == 0) continue;  // every file of this part was refused
        terminatedCount_ = 0;
        ShowStatus();
        // Several files at once keep every core busy.
        simultaneous_ = SimultaneousConversions(globals_.SimultaneousConversions, tasks,
                                                LargestFramePixels(*encoder_, choice_), CurrentMachine());
        encoder_->StartTask(simultaneous_);
        return;
    }
    if (rows_.empty()) view_.ShowProgressRows(rows_, merge_);
    ShowStatus();
    if (rows_.empty() && !inputs_.empty() && !cancelled_)
        globals_.ConvertErrors
            << Tr::tr("None of the files could be added to the conversion; %1.").arg(view_.WhereReasonsAre());
    PostEmptyEnd();
}

bool ConversionRun::StopRequested() const {
    return cancelled_ || (stopCheck_ && stopCheck_());
}

void ConversionRun::PostEmptyEnd() {
    // The engine reports nothing when no task runs: the run ends here, after the current handler.
    core::mainDispatcher().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired() && attached_) EndOfRun();
    });
}

int ConversionRun::RowOfTask(int taskIndex) const {
    return merge_ ? 0 : taskIndex < 0 ? -1 : rowBase_ + taskIndex;
}

int64_t ConversionRun::TaskDuration(int task) const {
    if (merge_) return globals_.BatchDuration;
    return task >= 0 && task < static_cast<int>(rows_.size())
               ? std::max<int64_t>(rows_[task].InputDuration, 0)
               : 0;
}

void ConversionRun::OnProgress(const engine::TProgressInfo& info) {
    const int task = RowOfTask(info.TaskIndex);
    if (task < 0 || task >= TaskCount() || ended_[task]) return;
    if (std::find(inFlight_.begin(), inFlight_.end(), task) == inFlight_.end()) inFlight_.push_back(task);
    // A task's part of the batch's work; a task of unknown duration is not part of BatchDuration either.
    const int64_t duration = TaskDuration(task);
    // The engine's reports of one task may step back a little (its last report counts what was muxed): the
    // bar never does.
    if (duration > 0)
        workDone_[task] = std::max(workDone_[task], std::clamp<int64_t>(info.CurrentDuration, 0, duration));

    if (task < static_cast<int>(rows_.size())) {
        ProgressRow& row = rows_[task];
        if (info.TotalDuration > 0) {
            const int64_t percent =
                std::clamp<int64_t>(info.CurrentDuration * 100 / info.TotalDuration, 0, 100);
            if (!merge_) {
                row.Progress = QString::number(percent) + u'%';
                row.Status = Tr::tr("Converting...");
                view_.UpdateProgressRow(task, row);
            }
        } else if (!merge_) {
            row.Progress = QStringLiteral("N/A");
            view_.UpdateProgressRow(task, row);
        }
    }
    UpdateBatchStatus();
}

void ConversionRun::UpdateBatchStatus() {
    // "Current file" names the file that began last of those still converting.
    if (!inFlight_.empty()) {
        const int task = inFlight_.back();
        if (merge_ && !rows_.empty())
            status_.CurrentFile = rows_.front().Path;
        else if (task < static_cast<int>(rows_.size()))
            status_.CurrentFile = rows_[task].Path + rows_[task].Name;
    }
    int64_t done = 0;
    for (int64_t d : workDone_)
        done += d;
    const int ended = static_cast<int>(std::count(ended_.begin(), ended_.end(), true));
    // The bar covers the whole batch: by duration where durations are known, else by files ended; while
    // parts of the batch are still to be set up, by the files looked at so far out of all.
    const bool partly = nextInput_ < inputs_.size();
    const int64_t looked = static_cast<int64_t>(ended) + static_cast<int64_t>(nextInput_) - TaskCount();
    const int64_t percent = partly                       ? looked * 100 / static_cast<int64_t>(inputs_.size())
                            : globals_.BatchDuration > 0 ? done * 100 / globals_.BatchDuration
                            : TaskCount() > 0            ? int64_t(ended) * 100 / TaskCount()
                                                         : 0;
    status_.Bar = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
    status_.Progress = QString::number(status_.Bar) + u'%';

    const double elapsed =
        globals_.ConvertStartTime.msecsTo(QDateTime::currentDateTime()) / kMillisecondsPerDay;
    const double estimated =
        done > 0 ? static_cast<double>(globals_.BatchDuration) * elapsed / static_cast<double>(done) : 0.0;
    status_.Estimated = FormatDayTime(estimated);
    status_.Elapsed = FormatDayTime(elapsed);
    status_.TimeLeft = FormatDayTime(estimated - elapsed);
    ShowStatus();
}

void ConversionRun::OnTaskTerminated(const engine::TTerminateInfo& info) {
    const int task = RowOfTask(info.TaskIndex);
    const int file = merge_ ? info.TaskIndex : task;  // the number the summary's lines give
    const bool hasRow = task >= 0 && task < static_cast<int>(rows_.size());
    if (info.Finished) {
        ++globals_.ConvertSucceeded;
        globals_.DoneDuration += TaskDuration(task);
        if (hasRow) {
            rows_[task].Progress = QStringLiteral("100%");
            rows_[task].Status = Tr::tr("Finish.");
            rows_[task].Warning = app::FileNameFromStd(info.ErrorMessage);
        }
        NoteWrittenName(info.TaskIndex);
    } else {
        // Stopped by a cancel (or never started after one) without an error of its own: cancelled, not
        // failed.
        if ((cancelled_ || stopping_) && !info.ErrorOccurred) ++globals_.ConvertCancelled;
        if (hasRow) rows_[task].Status = Tr::tr("Failed.");
    }
    if (hasRow) view_.UpdateProgressRow(task, rows_[task]);
    if (task >= 0 && task < TaskCount()) {
        // Ended either way: nothing of this file is left to do in the batch (unless the whole run was
        // cancelled: then the bar stays where the work stopped).
        if (info.Finished || !stopping_) workDone_[task] = TaskDuration(task);
        ended_[task] = true;
        std::erase(inFlight_, task);
        UpdateBatchStatus();
    }
    {
        std::lock_guard<std::mutex> lock(endLock_);
        ++terminatedCount_;
    }
    endCv_.notify_all();
    if (info.ErrorOccurred) {
        const bool hinted =
            file >= 0 && file < static_cast<int>(failureHints_.size()) && !failureHints_[file].isEmpty();
        const QString message = app::FileNameFromStd(info.ErrorMessage);
        globals_.ConvertErrors << Tr::tr("File (%1): %2")
                                      .arg(file)
                                      .arg(hinted
                                               ? failureHints_[file] + QStringLiteral(" (") + message + u')'
                                               : message);
    } else if (info.Finished && !info.ErrorMessage.empty()) {
        // Finished with a warning (an input that could only be read in part): the file is kept, the user
        // told.
        const QString warning =
            Tr::tr("File (%1): warning: %2").arg(file).arg(app::FileNameFromStd(info.ErrorMessage));
        globals_.ConvertErrors << warning;
        view_.AppendLog(warning);
    }
}

void ConversionRun::NoteWrittenName(int taskIndex) {
    // Another program may have taken the reserved name meanwhile; the file then has the next counter name.
    const int file = merge_ ? taskIndex : RowOfTask(taskIndex);
    if (file < 0 || file >= static_cast<int>(outputFiles_.size())) return;
    const std::string written = encoder_->TaskWrittenFileName(taskIndex, 0);
    if (written.empty()) return;
    const QString name = app::FileNameFromStd(written);
    if (name != outputFiles_[file]) view_.AppendLog(Tr::tr("Output file written as %1").arg(name));
    outputFiles_[file] = name;
}

void ConversionRun::OnRunEnded() {
    // On the notifier thread: every task's notice has been applied before the run's end is taken. The
    // rest runs on the main thread once this notice has returned, so that clearing the tasks never waits
    // for the very thread that asks for it.
    {
        std::unique_lock<std::mutex> lock(endLock_);
        endCv_.wait(lock, [this] { return !attached_ || terminatedCount_ >= encoder_->TasksCount(); });
    }
    if (!attached_) return;
    PostFinishRun();
}

void ConversionRun::PostFinishRun() {
    core::mainDispatcher().post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !attached_) return;
        // A cancel waits inside Stop, which serves posted work: the end of the run follows once Stop has
        // returned.
        if (stopping_) {
            finishPending_ = true;
            return;
        }
        FinishRun();
    });
}

void ConversionRun::FinishRun() {
    encoder_->ClearTasks();
    if (!merge_ && !cancelled_ && nextInput_ < inputs_.size()) {
        StartNextPart();
        return;
    }
    status_.CurrentFile = kDots;
    status_.Progress = QStringLiteral("0%");
    status_.Bar = 0;
    ShowStatus();
    EndOfRun();
}

void ConversionRun::EndOfRun() {
    running_ = false;
    if (cancelled_) {
        // The summary and the log say that the run was cut short, and what became of the stopped files.
        const int stopped = globals_.ConvertCancelled;
        const QString said = stopped > 0
                                 ? Tr::tr(
                                       "The conversion was cancelled: %1 file(s) stopped or not started; "
                                       "nothing of them was kept.")
                                       .arg(stopped)
                                 : Tr::tr("The conversion was cancelled.");
        globals_.ConvertErrors.prepend(said);
        view_.AppendLog(said);
    }
    if (globals_.PlayASoundWhenFinished) {
        const bool allDone = globals_.ConvertSucceeded >= globals_.ConvertTotal;
        view_.PlaySound(soundFolder_ + (allDone ? QStringLiteral("done.wav") : QStringLiteral("fail.wav")));
    }
    if (globals_.ShutDownWhenFinished && view_.RunShutdownCountdown()) view_.ShutdownSystem(1);
    view_.ShowConversionSummary();
}

void ConversionRun::ShowStatus() {
    view_.ShowRunStatus(status_);
}

void ConversionRun::StopAndWait() {
    // no later part of the batch starts either
    cancelled_ = true;
    stopping_ = true;
    encoder_->Stop(true);
    stopping_ = false;
    if (std::exchange(finishPending_, false)) PostFinishRun();
}

void ConversionRun::DetachEvents() {
    Detach();
}

void ConversionRun::Detach() {
    {
        std::lock_guard<std::mutex> lock(endLock_);
        attached_ = false;
    }
    endCv_.notify_all();
}

void ConversionRun::SetPreview(bool on) {
    encoder_->SetPreview(on);
}

bool ConversionRun::ShowsPreviewOf(const void* key) const {
    // Tasks start in list order, so the first task that has not ended is running (or about to). A key of no
    // task of this run is not held back.
    const int first = static_cast<int>(std::find(ended_.begin(), ended_.end(), false) - ended_.begin());
    const int task = encoder_->TaskIndexOfPreviewKey(key);
    if (task < 0) return true;
    const int row = RowOfTask(task);
    return row >= TaskCount() || row == first;
}

QString ConversionRun::PreviewFileName(const void* key) const {
    const int task = encoder_->TaskIndexOfPreviewKey(key);
    if (task < 0) return QString();
    if (merge_) return outputFiles_.empty() ? QString() : QFileInfo(outputFiles_.front()).fileName();
    const int row = RowOfTask(task);
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row].Name : QString();
}

int ConversionRun::FileOfThread(uint32_t threadId) const {
    if (merge_) return -1;
    const int task = encoder_->TaskIndexOfThread(threadId);
    return task < 0 ? -1 : RowOfTask(task);
}

}  // namespace wizard
