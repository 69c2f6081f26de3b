#include "RestartPolicy.h"

#include <algorithm>

RestartPolicy::RestartPolicy(const Timings& timings)
    : timings_(timings), nextWait_(timings.firstWait) {}

Milliseconds RestartPolicy::waitAfter(bool failed, Milliseconds lasted) {
    if (!failed || lasted >= timings_.quick) {
        nextWait_ = timings_.firstWait;
        // A program that ends at once with status 0 (a wrapper, a kiosk that finds nothing to
        // do) would otherwise be started hundreds of times a second.
        return lasted < timings_.firstWait ? timings_.firstWait : Milliseconds(0);
    }
    const Milliseconds wait = nextWait_;
    nextWait_ = std::min(nextWait_ * 2, timings_.longestWait);
    return wait;
}
