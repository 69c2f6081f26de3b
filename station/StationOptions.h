#pragma once

#include <chrono>
#include <string>
#include <vector>

using Milliseconds = std::chrono::milliseconds;

// How quickly the launcher starts the kiosk again.
struct Timings {
    // A run that fails within this time of its start failed quickly.
    Milliseconds quick{10'000};
    // The wait after the first quick failure in a row; each further one doubles it...
    Milliseconds firstWait{1'000};
    // ...up to this.
    Milliseconds longestWait{60'000};
};

struct StationOptions {
    Timings timings;
    bool toStandardError = false; // the log lines on standard error instead of the system log
    bool keyboard = false;        // the kiosk shows its on-screen keyboard throughout
    // The program and its arguments; empty: the kiosk in the launcher's own folder.
    std::vector<std::string> command;
};

struct ParsedOptions {
    StationOptions options;
    bool help = false;
    std::string error; // empty when the command line was understood
};

ParsedOptions parseOptions(int argc, char* argv[]);

extern const char* const UsageText;
