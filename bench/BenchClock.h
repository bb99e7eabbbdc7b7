#pragma once
// What every benchmark prints beside its figures: seconds between two clock readings, and the machine's load.

#include <chrono>
#include <fstream>
#include <string>

inline double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The 1, 5 and 15 minute load averages, as /proc/loadavg states them.
inline std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string one, five, fifteen;
    f >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
