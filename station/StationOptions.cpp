/*
 * Reads the launcher's command line from left to right into a ParsedOptions, and holds the help
 * text. The first mistake ends the reading with the options only partly filled, so a caller must
 * look at help and error before using them. The two waits are compared only after the loop, so it
 * does not matter in which order they are given.
 */
#include "StationOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

// The defaults named in this text repeat the initial values in Timings; a change to one needs the
// same change in the other.
const char* const UsageText = R"(Usage: pemberlo-station [OPTION]... [-- PROGRAM [ARGUMENT]...]
Runs a rating station: starts the rating kiosk (Pemberlo, in this program's own folder) with
its form filling the screen (Pemberlo --station), and starts it again each time it ends, until
this program gets SIGTERM, SIGINT or SIGHUP; then it ends the running kiosk and exits with
status 0.

A run that fails (the kiosk cannot be started, exits with a status other than 0 or is ended by a
signal) within 10 seconds of its start failed quickly. The next start then waits 1 second, and
each further quick failure in a row doubles the wait, up to a minute. Any other end (a rating
stored, the window closed, a failure after a longer run) starts the kiosk again at once and
clears the wait; a run that ended within 1 second of its start, whatever its status, is followed
by a wait of 1 second. Each start and each end is one line in the system log (identifier
pemberlo-station), or on standard error when there is no system log.

Options (a station needs none of the timings: they are for tests and unusual set-ups):
  --quick SECONDS         a failed run shorter than this failed quickly (default 10)
  --first-wait SECONDS    the wait after the first quick failure in a row, and after any
                          run shorter than that (default 1)
  --longest-wait SECONDS  the longest wait (default 60)
  --keyboard              the kiosk shows its on-screen keyboard below the form throughout
                          (Pemberlo --keyboard), for a touch screen whose touches the kiosk
                          does not see as such; without it the keyboard comes when the comment
                          box is touched on a touch screen
  --stderr                write the log lines to standard error, not to the system log
  --help                  show this text
  -- PROGRAM [ARGUMENT]...  run PROGRAM instead of the kiosk (looked up on PATH when the name
                          holds no slash)
Seconds may have a fraction, e.g. 0.5.
)";

namespace {

// Whole milliseconds of a positive number of seconds; none for anything else.
bool parseSeconds(const std::string& text, Milliseconds& result) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value has
    // to go first.
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use: "5s" leaves end at the "s" and is
    // refused. It also takes "inf" and "nan" as numbers, hence the check for a finite value. The
    // upper limit is one day.
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 || seconds > 86'400)
        return false;
    // Rounds to the nearest millisecond but gives at least 1: 0.0004 seconds rounds to 0 and
    // becomes 1, so an accepted time is not zero.
    result = Milliseconds(std::max<long long>(1, std::llround(seconds * 1000)));
    return true;
}

std::string timingsProblem(const Timings& timings) {
    // Equal waits pass. With --first-wait 90 alone the check fails, because the longest wait is
    // still its default of 60 seconds.
    if (timings.longestWait < timings.firstWait)
        return "--longest-wait must not be shorter than --first-wait";
    return {};
}

} // namespace

ParsedOptions parseOptions(int argc, char* argv[]) {
    ParsedOptions parsed;
    StationOptions& options = parsed.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--") {
            // All that follows goes to the program untouched, so a --help or --stderr after "--"
            // is not read as an option of the launcher.
            options.command.assign(argv + i + 1, argv + argc);
            if (options.command.empty())
                parsed.error = "'--' must be followed by the program to run";
            break;
        }
        // Returns at once: a mistake further right goes unnoticed, while one further left has
        // already ended the reading.
        if (option == "--help") {
            parsed.help = true;
            return parsed;
        }
        if (option == "--stderr") {
            options.toStandardError = true;
            continue;
        }
        if (option == "--keyboard") {
            options.keyboard = true;
            continue;
        }
        // Points at the field to fill, so that the three timing options share one check and one
        // error text.
        Milliseconds* timing = option == "--quick"          ? &options.timings.quick
                               : option == "--first-wait"   ? &options.timings.firstWait
                               : option == "--longest-wait" ? &options.timings.longestWait
                                                            : nullptr;
        if (!timing) {
            parsed.error = "unknown option '" + std::string(option) + "'";
            return parsed;
        }
        if (i + 1 >= argc || !parseSeconds(argv[i + 1], *timing)) {
            parsed.error = std::string(option) + " needs a number of seconds greater than 0";
            return parsed;
        }
        // Steps over the value just read, which the loop would otherwise take for an option.
        ++i;
    }
    if (parsed.error.empty())
        parsed.error = timingsProblem(options.timings);
    return parsed;
}
