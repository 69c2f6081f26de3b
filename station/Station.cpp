#include "Station.h"

#include "StationLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the kiosk gets to end by itself after SIGTERM before it is killed.
constexpr Milliseconds KioskStopTime{5'000};
constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::string secondsText(Milliseconds duration, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(duration.count()) / 1000);
    return text;
}

std::string lastedText(Milliseconds duration) {
    return secondsText(duration, "%.1f s");
}

std::string waitText(Milliseconds duration) {
    return secondsText(duration, "%g s");
}

std::string signalText(int signal) {
    return std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string nextStartText(Milliseconds wait) {
    return wait.count() == 0 ? "; starting it again" : "; starting it again in " + waitText(wait);
}

using Clock = std::chrono::steady_clock;

Milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
}

// The next of the blocked `signals`; with a deadline, 0 when it passes first.
int nextSignal(const sigset_t& signals, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int received = 0;
        if (!deadline) {
            received = sigwaitinfo(&signals, nullptr);
        } else {
            const auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return 0;
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const auto nanoseconds =
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
            const timespec timeout{static_cast<time_t>(seconds.count()),
                                   static_cast<long>(nanoseconds.count())};
            received = sigtimedwait(&signals, nullptr, &timeout);
            if (received < 0 && errno == EAGAIN)
                return 0;
        }
        if (received > 0)
            return received;
        // EINTR (the launcher was stopped and continued, say): wait on.
    }
}

} // namespace

Station::Station(std::vector<std::string> command, const Timings& timings, StationLog& log)
    : command_(std::move(command)), log_(log), policy_(timings) {
    sigemptyset(&waitedSignals_);
    sigaddset(&waitedSignals_, SIGCHLD);
    for (const int signal : StopSignals)
        sigaddset(&waitedSignals_, signal);
    // Whoever started the launcher may have left these ignored: an ignored signal is never
    // delivered, and an ignored SIGCHLD would reap the kiosk before its status is read.
    for (const int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    sigprocmask(SIG_BLOCK, &waitedSignals_, nullptr);
    // A log line written to a closed pipe must not end the launcher.
    std::signal(SIGPIPE, SIG_IGN);
}

int Station::run() {
    for (;;) {
        const Clock::time_point started = Clock::now();
        int error = 0;
        const pid_t pid = start(error);
        Milliseconds wait{0};
        if (pid < 0) {
            wait = policy_.waitAfter(true, since(started));
            log_.warning("could not start " + command_.front() + ": " + std::strerror(error) +
                         "; trying again in " + waitText(wait));
        } else {
            log_.info("started " + command_.front() + " (pid " + std::to_string(pid) + ")");
            const Ending ending = waitForEnd(pid, started);
            if (ending.stopSignal != 0) {
                stopKiosk(pid, started, ending.stopSignal);
                return 0;
            }
            const bool failed = !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0;
            wait = policy_.waitAfter(failed, ending.lasted);
            const std::string line =
                endLine(pid, ending.status, ending.lasted) + nextStartText(wait);
            failed ? log_.warning(line) : log_.info(line);
        }
        if (const int stopSignal = pause(wait)) {
            log_.info("stopping on signal " + signalText(stopSignal) + "; the station stops");
            return 0;
        }
    }
}

pid_t Station::start(int& error) {
    // The kiosk starts as if from a shell: no signal blocked, the launcher's own signals at their
    // defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults = waitedSignals_;
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A process group of its own, so that ending the kiosk also ends whatever it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments;
    for (std::string& argument : command_)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);

    pid_t pid = -1;
    const bool onPath = command_.front().find('/') == std::string::npos;
    error = (onPath ? posix_spawnp : posix_spawn)(&pid, arguments.front(), nullptr, &attributes,
                                                  arguments.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

Station::Ending Station::waitForEnd(pid_t pid, Clock::time_point started) {
    for (;;) {
        const int signal = nextSignal(waitedSignals_, std::nullopt);
        if (signal != SIGCHLD)
            return Ending{.stopSignal = signal};
        // SIGCHLD also comes when the kiosk is stopped or continued; only an end is taken.
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return Ending{.status = status, .lasted = since(started)};
    }
}

int Station::pause(Milliseconds wait) {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const int signal = nextSignal(waitedSignals_, deadline);
        if (signal != SIGCHLD)
            return signal; // a stop signal, or 0 once the wait is over
    }
}

void Station::stopKiosk(pid_t pid, Clock::time_point started, int stopSignal) {
    const std::string kiosk = command_.front() + " (pid " + std::to_string(pid) + ")";
    log_.info("stopping on signal " + signalText(stopSignal) + ": ending " + kiosk);
    kill(-pid, SIGTERM);

    const Clock::time_point deadline = Clock::now() + KioskStopTime;
    int status = 0;
    bool ended = false;
    while (!ended) {
        const int signal = nextSignal(waitedSignals_, deadline);
        if (signal == 0)
            break;
        // A second stop signal changes nothing: the kiosk is being ended already.
        if (signal == SIGCHLD)
            ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        log_.warning(kiosk + " did not end within " + waitText(KioskStopTime) +
                     " of SIGTERM: killing it");
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    log_.info(endLine(pid, status, since(started)) + "; the station stops");
}

std::string Station::endLine(pid_t pid, int status, Milliseconds lasted) const {
    const std::string kiosk = command_.front() + " (pid " + std::to_string(pid) + ")";
    if (WIFSIGNALED(status))
        return kiosk + " was ended by signal " + signalText(WTERMSIG(status)) + " after " +
               lastedText(lasted);
    if (WEXITSTATUS(status) != 0)
        return kiosk + " failed with exit status " + std::to_string(WEXITSTATUS(status)) +
               " after " + lastedText(lasted);
    return kiosk + " ended normally after " + lastedText(lasted);
}
