/*
 * Counts the ratings of each counter address and measures, in working days, how long each has been
 * quiet. loadCounters reads the server's clock first, because the bounds of today and of the last
 * seven days as well as the silence depend on it. It then merges the rows by address, marks the
 * silent counters and sorts them.
 */
#include "ReportCounters.h"

#include "FollowUp.h"
#include "Query.h"
#include "ReportSql.h"

#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {

constexpr double SecondsPerDay = 24 * 60 * 60;

// Qt numbers Monday 1 and Sunday 7. A public holiday on a weekday counts as a working day.
bool isWorkingDay(const QDate& day) {
    return day.dayOfWeek() <= 5;
}

QDateTime serverNow(Query& query) {
    query.setSql(ReportSql::serverTime(query.engine()));
    query.open();
    const QDateTime now = query.fieldDateTime(QStringLiteral("now"));
    query.close();
    return now;
}

QString timeText(const QDate& day) {
    return formatDay(day) + QStringLiteral(" 00:00:00");
}

// Addresses in the order of their numbers: 10.0.0.9 before 10.0.0.10.
bool addressBefore(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        bool leftNumber = false;
        bool rightNumber = false;
        const uint l = left[i].toUInt(&leftNumber);
        const uint r = right[i].toUInt(&rightNumber);
        if (leftNumber && rightNumber && l != r)
            return l < r;
        // Parts that are not both numbers compare as text, so an address of another form still
        // finds a place.
        if (!(leftNumber && rightNumber) && left[i] != right[i])
            return left[i] < right[i];
    }
    return left.size() < right.size();
}

} // namespace

int CounterReport::silentCount() const {
    return int(std::count_if(counters.cbegin(), counters.cend(),
                             [](const CounterFigures& counter) { return counter.silent; }));
}

double workingDaysBetween(const QDateTime& from, const QDateTime& to) {
    // A counter without a valid last rating gets 0 here and so is not marked silent under a limit
    // of 0 or more.
    if (!from.isValid() || !to.isValid() || to <= from)
        return 0;
    double seconds = 0;
    for (QDate day = from.date(); day <= to.date(); day = day.addDays(1)) {
        if (!isWorkingDay(day))
            continue;
        const QDateTime dayStart(day, QTime(0, 0));
        const QDateTime dayEnd(day.addDays(1), QTime(0, 0));
        // Clips the day to the two times, so that the first and last day count in part: Wednesday
        // 12:00 to Thursday 18:00 gives 12 + 18 hours, 1.25 days.
        seconds += std::max(from, dayStart).secsTo(std::min(to, dayEnd));
    }
    return seconds / SecondsPerDay;
}

CounterReport loadCounters(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                           int silentAfterWorkingDays) {
    query.setConnStr(dbConnStr);
    CounterReport report;
    report.silentAfterWorkingDays = silentAfterWorkingDays;
    report.serverTime = serverNow(query);
    const QDate today = report.serverTime.date();

    ReportSql::Conditions conditions = conditionsOf(filter);
    // Asked through the same query object, hence before the statement is set on it.
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    query.setSql(ReportSql::ratingsPerAddress(query.engine(), conditions));
    bindFilter(query, filter);
    // Six days back plus today make seven: on 2024-05-10 the bound is 2024-05-04 00:00:00.
    query.bind(QStringLiteral(":recentTime"), timeText(today.addDays(-6)));
    query.bind(QStringLiteral(":todayTime"), timeText(today));
    query.open();

    // Addresses compare without regard to case, as the column does: rows of one address add up.
    QHash<QString, int> index;
    for (; !query.eof(); query.next()) {
        const QString address = query.fieldText(QStringLiteral("address"));
        // The index holds positions and not pointers, since the list may move its elements as it
        // grows. The spelling met first is the one shown.
        auto found = index.constFind(address.toCaseFolded());
        if (found == index.constEnd()) {
            found = index.insert(address.toCaseFolded(), int(report.counters.size()));
            CounterFigures counter;
            counter.address = address;
            report.counters << counter;
        }
        CounterFigures& counter = report.counters[*found];
        counter.ratings += query.fieldInt(QStringLiteral("ratings"));
        counter.lastSevenDays += query.fieldInt(QStringLiteral("recent"));
        counter.today += query.fieldInt(QStringLiteral("today"));
        const QDateTime last = query.fieldDateTime(QStringLiteral("lastrating"));
        if (last.isValid() && (!counter.lastRating.isValid() || last > counter.lastRating))
            counter.lastRating = last;
    }
    query.close();

    // Only after all rows are merged, as a later row of the same address may bring a newer last
    // rating.
    for (CounterFigures& counter : report.counters) {
        counter.silentWorkingDays = workingDaysBetween(counter.lastRating, report.serverTime);
        counter.silent = counter.silentWorkingDays > silentAfterWorkingDays;
    }
    std::sort(report.counters.begin(), report.counters.end(),
              [](const CounterFigures& a, const CounterFigures& b) {
                  if (a.silent != b.silent)
                      return a.silent;
                  if (a.silent && a.silentWorkingDays != b.silentWorkingDays)
                      return a.silentWorkingDays > b.silentWorkingDays;
                  return addressBefore(a.address, b.address);
              });
    return report;
}
