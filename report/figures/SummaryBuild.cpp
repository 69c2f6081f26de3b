#include "SummaryBuild.h"

#include "Errors.h"
#include "Query.h"
#include "RatingSummary.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// How long one step may hold the ratings, as a goal: the ratings a step counts follow from how
// long the last one took. The first step is small, since nothing tells yet how fast the server
// counts: a first step of 20,000 ratings held a kiosk on PostgreSQL for more than half a second.
constexpr qint64 StepGoalMs = 100;
constexpr int FirstStepRatings = 2000;
constexpr int FewestStepRatings = 1000;
constexpr int MostStepRatings = 500000;
// A step that runs this much longer than its goal (a server slowed by other work, a step sized
// from a fast predecessor) is cancelled by the server and taken again at half the size: the
// kiosks never wait on the build for longer than this.
constexpr int StepLimitMs = 5 * StepGoalMs;
// A step that found the ratings held by a writer (a transaction left open) or ran out of time is
// tried again after a pause, this many times in a row before the build gives up.
constexpr int Attempts = 30;
constexpr auto RetryPause = 2s;
// After the build: how long before its leftovers go (RatingSummary::buildStep).
constexpr auto TidyPause = 3s;

bool isLockWait(const DatabaseError& error) {
    const QString text = error.text();
    return text.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("could not obtain lock"), Qt::CaseInsensitive);
}

bool isOutOfTime(const DatabaseError& error) {
    return error.text().contains(QLatin1String("statement timeout"), Qt::CaseInsensitive);
}

} // namespace

SummaryBuild::SummaryBuild(QString dbConnStr, QObject* parent)
    : QObject(parent), dbConnStr_(std::move(dbConnStr)) {}

SummaryBuild::~SummaryBuild() {
    stopping_ = true;
    if (thread_)
        thread_->wait();
}

void SummaryBuild::start() {
    if (thread_ && thread_->isRunning())
        return;
    stopping_ = false;
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

QString SummaryBuild::inWords(const DatabaseError& error) {
    const QString text = error.text();
    const auto says = [&](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (says("readonly") || says("read-only") || says("read only"))
        return QStringLiteral("评分数据库是只读的");
    if (says("permission denied") || says("must be owner") || says("not authorized"))
        return QStringLiteral("当前登录名没有建立汇总表的权限");
    if (says("compare their numbers by other rules"))
        return QStringLiteral("评分表是另外建立的，编号的比较规则与汇总不同");
    if (isLockWait(error))
        return QStringLiteral("其他程序长时间占用着评分记录");
    if (isOutOfTime(error))
        return QStringLiteral("数据库服务器太忙，汇总的每一步都超时");
    return text;
}

void SummaryBuild::run() {
    const auto pause = [this](std::chrono::milliseconds wait) {
        QElapsedTimer waited;
        waited.start();
        while (!stopping_ && waited.elapsed() < wait.count())
            QThread::msleep(50);
    };
    Query query;
    query.setConnStr(dbConnStr_);
    bool rebuilding = false;
    int attempts = 0;
    int ratings = FirstStepRatings;
    while (!stopping_) {
        try {
            switch (RatingSummary::state(query)) {
            case RatingSummary::State::Complete:
                emit completed();
                return;
            case RatingSummary::State::Unreadable:
                emit failed(QStringLiteral("当前登录名不能读取评分汇总"));
                return;
            case RatingSummary::State::Damaged:
                rebuilding = true;
                RatingSummary::remove(query);
                [[fallthrough]];
            case RatingSummary::State::Missing:
                RatingSummary::startBuild(query);
                emit progressed(0, rebuilding);
                break;
            case RatingSummary::State::Building:
                break;
            }
            QElapsedTimer took;
            took.start();
            const bool complete = RatingSummary::buildStep(query, ratings, StepLimitMs);
            const qint64 ms = std::max<qint64>(1, took.elapsed());
            attempts = 0;
            if (complete) {
                emit completed();
                // What the build leaves for a moment goes once nothing can still be reading it.
                pause(TidyPause);
                if (!stopping_)
                    RatingSummary::buildStep(query, 0);
                return;
            }
            emit progressed(RatingSummary::buildProgress(query), rebuilding);
            ratings = int(std::clamp<qint64>(qint64(ratings) * StepGoalMs / ms, FewestStepRatings,
                                             MostStepRatings));
            // As long as the step took: writers that waited for it go first.
            pause(std::chrono::milliseconds(std::max<qint64>(ms, 50)));
        } catch (const DatabaseError& error) {
            if (!(isLockWait(error) || isOutOfTime(error)) || ++attempts >= Attempts) {
                emit failed(inWords(error));
                return;
            }
            ratings = std::max(FewestStepRatings, ratings / 2);
            pause(RetryPause);
        }
    }
}
