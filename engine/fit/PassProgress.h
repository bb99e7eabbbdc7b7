#pragma once
// PassProgress: one task's progress over several encodes of the same input (a first pass, the encode that
// is kept, another when the file came out over its size), each weighted by what it costs: a first pass
// by the share of time it is expected to take until it has run, then by the time it took; the pass
// running now by its own measured speed. The share done never goes back within a pass.

#include <vector>

namespace engine {

class PassProgress {
public:
    // expectedCosts: the passes planned, relative to each other (a first pass of libx264 about 0.4 of
    // the second).
    explicit PassProgress(std::vector<double> expectedCosts);

    // A pass begins (they run in order); an encode added because the last came out too large costs as
    // much as the last one took.
    void BeginPass(int index);
    void AddPass();
    // The share of the running pass done and the seconds it has run; returns the share of all passes.
    double Update(double passShare, double passSeconds);
    // The running pass ended after this many seconds.
    void EndPass(double seconds);

    int Passes() const { return static_cast<int>(costs_.size()); }

private:
    // The share of all passes done; currentSeconds > 0: what the running pass will take in all.
    double Share(double currentSeconds = 0) const;

    std::vector<double> costs_;  // per pass; measured (seconds) once known, else expected
    std::vector<bool> measured_;
    int current_ = 0;
    double currentShare_ = 0;
    double lastReported_ = 0;
    double secondsPerCost_ = 0;  // seconds per unit of expected cost, once a pass was measured
};

}  // namespace engine
