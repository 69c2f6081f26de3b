#pragma once

#include <QObject>
#include <functional>

class QWidget;

// Ends a start-up benchmark's program as soon as its window has been painted for the first time:
// prints "rss_kb <resident memory in kB> peak_kb <its peak in kB>" on standard output and exits at
// once, without tearing anything down, so that the process's whole life is its start. `ready` tells
// whether the window shows what it must (the program exits with status 3 when not).
class ShownOnce : public QObject {
public:
    ShownOnce(QWidget* window, std::function<bool()> ready);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void exitNow();

    QWidget* window_;
    std::function<bool()> ready_;
    bool painted_ = false;
};
