/*
 * Waits for the window's first paint, then queues a single call that asks the callback, prints the
 * memory figures and ends the process.
 */
#include "ShownOnce.h"

#include "BenchData.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

ShownOnce::ShownOnce(QWidget* window, std::function<bool()> ready)
    : window_(window), ready_(std::move(ready)) {
    window_->installEventFilter(this);
}

bool ShownOnce::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // Queued: runs once this paint, its children's and the flush to the screen are done.
        QMetaObject::invokeMethod(this, &ShownOnce::exitNow, Qt::QueuedConnection);
    }
    // The event is only observed; returning true would keep the paint from the window.
    return false;
}

void ShownOnce::exitNow() {
    const bool ready = ready_();
    std::printf("rss_kb %lld peak_kb %lld\n", static_cast<long long>(BenchData::residentKb()),
                static_cast<long long>(BenchData::peakKb()));
    // _Exit() need not flush stdio, so a buffered line could be lost.
    std::fflush(stdout);
    std::_Exit(ready ? 0 : 3);
}
