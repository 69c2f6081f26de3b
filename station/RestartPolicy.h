#pragma once

#include "StationOptions.h"

// The wait before the next start of the kiosk, from how its last run ended. A kiosk that cannot
// run (a broken Setup.ini, no display, a missing program) fails within moments of each start;
// starting it again at once would be a busy loop of error boxes and log lines, so each quick
// failure in a row doubles the wait, up to the longest. A customer's rating or a run that lasted
// shows the kiosk works again: the next start is at once. Whatever the status, a run shorter than
// the first wait is followed by that wait, so that starts never come closer than that.
class RestartPolicy {
public:
    explicit RestartPolicy(const Timings& timings);

    // `failed`: the run could not start, exited with a status other than 0, or was ended by a
    // signal; `lasted`: from its start to its end.
    Milliseconds waitAfter(bool failed, Milliseconds lasted);

private:
    Timings timings_;
    Milliseconds nextWait_; // what the next quick failure waits
};
