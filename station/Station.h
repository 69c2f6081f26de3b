#pragma once

#include "RestartPolicy.h"
#include "StationOptions.h"

#include <chrono>
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

class StationLog;

// Runs the kiosk again and again until a stop signal (SIGTERM, SIGINT, SIGHUP) arrives.
//
// The signals the launcher waits for (those and SIGCHLD) are blocked and taken one at a time with
// sigwaitinfo, so that no signal is lost between two steps and no handler runs in the middle of
// one; the kiosk starts with none of them blocked and all at their defaults.
class Station {
public:
    Station(std::vector<std::string> command, const Timings& timings, StationLog& log);

    // Returns the launcher's exit status once a stop signal arrived and the kiosk has ended: 0.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    // How one run ended. `stopSignal` is set when a stop signal came before the kiosk ended.
    struct Ending {
        int status = 0; // as waitpid gives it
        Milliseconds lasted{0};
        int stopSignal = 0;
    };

    pid_t start(int& error);
    Ending waitForEnd(pid_t pid, Clock::time_point started);
    // Waits `wait`; returns the stop signal that cut it short, or 0.
    int pause(Milliseconds wait);
    void stopKiosk(pid_t pid, Clock::time_point started, int stopSignal);

    std::string endLine(pid_t pid, int status, Milliseconds lasted) const;

    std::vector<std::string> command_;
    StationLog& log_;
    RestartPolicy policy_;
    sigset_t waitedSignals_; // the stop signals and SIGCHLD
};
