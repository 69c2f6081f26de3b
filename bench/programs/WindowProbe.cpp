// The start-up probe: a small library preloaded (LD_PRELOAD) into a program whose start is
// measured, so that the program measured is the real one, built and started exactly as it is
// shipped. It ends the program as soon as its first window has been painted: prints
// "rss_kb <resident memory in kB> peak_kb <its peak in kB>" on standard output and exits at once,
// without tearing anything down, so that the process's whole life is its start. It links Qt
// Widgets alone and reads the memory from /proc itself.
//
// What it checks, by the environment (exit status 3 when a check fails, the reason on standard
// error):
//   BENCH_PROBE_JOBS=N       the painted window shows the kiosk's job list (ComboBox1) with N
//                            entries, and no message box came up
//   BENCH_PROBE_SHOWN=NAME   the painted window shows a control of that object name
//   BENCH_PROBE_UNOPENED=F   the program has not opened the file F by its first paint (through the
//                            C library's fopen, open, open64 or __open_2, as libraries open their
//                            data files)
//   BENCH_PROBE_MAPPINGS=1   also prints "mapping <kB> <name>" for every mapping of the process
//                            (a file's path, "[heap]", ...): its resident memory, summed by name

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

std::atomic<bool> watchedFileOpened{false};

// Notes an open of the file BENCH_PROBE_UNOPENED names.
void noteOpen(const char* path) {
    static const char* const watched = std::getenv("BENCH_PROBE_UNOPENED");
    if (watched != nullptr && path != nullptr && std::strcmp(path, watched) == 0)
        watchedFileOpened = true;
}

// A line "<key> <number> kB" of /proc/self/status.
long long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The name in a mapping's first line ("start-end perms offset device inode [name]"): what follows
// the five fields, or "[anon]".
QByteArray mappingName(const QByteArray& line) {
    qsizetype at = 0;
    for (int field = 0; field < 5; ++field) {
        while (at < line.size() && line[at] == ' ')
            ++at;
        while (at < line.size() && line[at] != ' ')
            ++at;
    }
    const QByteArray name = line.mid(at).trimmed();
    return name.isEmpty() ? QByteArray("[anon]") : name;
}

// Every mapping of the process by name (a file's path, "[heap]", "[anon]", ...) with its resident
// memory: "mapping <kB> <name>", one line a name.
void printMappings() {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> names;
    QHash<QByteArray, long long> residentKb;
    QByteArray name;
    for (QByteArray line; !(line = smaps.readLine()).isEmpty();) {
        const QByteArray first = line.left(line.indexOf(' '));
        if (first == "Rss:") {
            residentKb[name] += line.simplified().split(' ').value(1).toLongLong();
        } else if (!first.endsWith(':')) {
            name = mappingName(line);
            if (!residentKb.contains(name))
                names << name;
            residentKb[name] += 0;
        }
    }
    for (const QByteArray& each : names)
        std::printf("mapping %lld %s\n", residentKb.value(each), each.constData());
}

// Whether the window shows what the environment asks of it; says why not on standard error.
bool windowAsExpected(QWidget* window) {
    bool ok = true;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (const auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
            std::fprintf(stderr, "probe: a box came up: %s\n", qPrintable(box->text()));
            ok = false;
        }
    }
    if (watchedFileOpened) {
        std::fprintf(stderr, "probe: %s was opened\n", std::getenv("BENCH_PROBE_UNOPENED"));
        ok = false;
    }
    if (const QString name = qEnvironmentVariable("BENCH_PROBE_SHOWN"); !name.isEmpty()) {
        const auto* control = window->findChild<QWidget*>(name);
        if (control == nullptr || !control->isVisible()) {
            std::fprintf(stderr, "probe: %s is not shown\n", qPrintable(name));
            ok = false;
        }
    }
    bool wanted = false;
    const int jobs = qEnvironmentVariableIntValue("BENCH_PROBE_JOBS", &wanted);
    if (!wanted)
        return ok;
    const auto* list = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    if (list == nullptr || list->count() != jobs) {
        std::fprintf(stderr, "probe: the window painted first shows %d jobs, not %d\n",
                     list ? list->count() : -1, jobs);
        ok = false;
    }
    return ok;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || painted_)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !widget->isWindow())
            return false;
        painted_ = true;
        // Queued: runs once this paint, its children's and the flush to the screen are done.
        QMetaObject::invokeMethod(
            this, [widget] { report(widget); }, Qt::QueuedConnection);
        return false;
    }

private:
    static void report(QWidget* window) {
        const bool ok = windowAsExpected(window);
        std::printf("rss_kb %lld peak_kb %lld\n", statusKb("VmRSS:"), statusKb("VmHWM:"));
        if (!qEnvironmentVariableIsEmpty("BENCH_PROBE_MAPPINGS"))
            printMappings();
        std::fflush(stdout);
        std::_Exit(ok ? 0 : 3);
    }

    bool painted_ = false;
};

// Runs as the application object is made.
void watchForFirstPaint() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaint(app));
}

} // namespace

// The probe's own fopen and open, ahead of the C library's (open64, and __open_2 that a library
// built with fortified calls uses in place of open, as well): they note the watched file and go on
// to the C library's.
namespace {

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open that creates a file.
mode_t modeOf(int flags, va_list arguments) {
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return creates ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" FILE* fopen(const char* path, const char* mode) {
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    noteOpen(path);
    return real(path, mode);
}

extern "C" int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    noteOpen(path);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    noteOpen(path);
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return real(path, flags, mode);
}

extern "C" int __open_2(const char* path, int flags) {
    static const auto real = next<int (*)(const char*, int)>("__open_2");
    noteOpen(path);
    return real(path, flags);
}

Q_COREAPP_STARTUP_FUNCTION(watchForFirstPaint)
