#include "engine/fit/PassProgress.h"

#include <algorithm>

namespace engine {

namespace {

// Below this share a pass's own speed says little yet.
constexpr double kTrustedShare = 0.05;

}  // namespace

PassProgress::PassProgress(std::vector<double> expectedCosts)
    : costs_(std::move(expectedCosts)), measured_(costs_.size(), false) {
    if (costs_.empty()) {
        costs_.push_back(1);
        measured_.push_back(false);
    }
}

void PassProgress::BeginPass(int index) {
    current_ = std::clamp(index, 0, Passes() - 1);
    currentShare_ = 0;
}

void PassProgress::AddPass() {
    // as costly as the last one measured: the same encode again at another rate
    double cost = costs_.back();
    for (size_t i = costs_.size(); i-- > 0;)
        if (measured_[i]) {
            cost = secondsPerCost_ > 0 ? costs_[i] / secondsPerCost_ : costs_[i];
            break;
        }
    costs_.push_back(cost);
    measured_.push_back(false);
    // the work grew: the share done honestly drops
    lastReported_ = 0;
}

double PassProgress::Share(double currentSeconds) const {
    double total = 0, done = 0;
    for (int i = 0; i < Passes(); ++i) {
        // measured passes count in seconds, the others in expected cost turned into seconds once one pass
        // told what a unit costs
        double cost = costs_[i];
        if (!measured_[i] && secondsPerCost_ > 0) cost *= secondsPerCost_;
        if (i == current_ && currentSeconds > 0) cost = currentSeconds;
        total += cost;
        if (i < current_) done += cost;
        if (i == current_) done += cost * currentShare_;
    }
    return total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0;
}

double PassProgress::Update(double passShare, double passSeconds) {
    currentShare_ = std::clamp(passShare, 0.0, 1.0);
    // the running pass's own speed, once it says something, stands for what it will cost
    const bool ownSpeed = secondsPerCost_ > 0 && currentShare_ >= kTrustedShare && !measured_[current_];
    lastReported_ = std::max(lastReported_, Share(ownSpeed ? passSeconds / currentShare_ : 0));
    return lastReported_;
}

void PassProgress::EndPass(double seconds) {
    seconds = std::max(seconds, 1e-3);
    if (secondsPerCost_ <= 0 && costs_[current_] > 0) secondsPerCost_ = seconds / costs_[current_];
    costs_[current_] = seconds;
    measured_[current_] = true;
    currentShare_ = 1;
}

}  // namespace engine
