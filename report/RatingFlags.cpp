/*
 * Searches the ratings for patterns that suggest they did not come from real customers, and
 * describes each find in a ready sentence. loadFlags reads the thresholds first, which also gives
 * the shared Query its connection string, then fetches the filtered ratings and passes them to
 * findFlags. There four independent rules each go over the whole list, and their results are
 * joined rule by rule. Three of them work on groups in time order, by counter or by counter and
 * staff member, while the rule for zero scores judges each rating alone.
 */
#include "RatingFlags.h"

#include "FollowUp.h"
#include "Query.h"
#include "RatingTexts.h"
#include "ReportSql.h"

#include <QHash>
#include <algorithm>

namespace {

// The kiosk lets one counter rate one staff member again 30 minutes after the last rating.
constexpr qint64 OpeningSeconds = 30 * 60;
constexpr int FlagMemoLength = 40;

// The names of the thresholds in RatingSettings, with their ranges.
struct FlagSettingName {
    QString name;
    // A pointer to member lets one loop in readFlagSettings write whichever threshold a row names;
    // a new threshold of type int needs only a new entry in the list.
    int FlagSettings::*value;
    // Both bounds are inclusive: a burst length of 60 minutes is accepted, while 61 is ignored and
    // leaves the threshold as it was.
    int lowest;
    int highest;
};
const QList<FlagSettingName> FlagSettingNames{
    {QStringLiteral("flagRhythmRun"), &FlagSettings::rhythmRun, 3, 100},
    {QStringLiteral("flagRhythmSlackMinutes"), &FlagSettings::rhythmSlackMinutes, 1, 30},
    {QStringLiteral("flagBurstRatings"), &FlagSettings::burstRatings, 2, 1000},
    {QStringLiteral("flagBurstMinutes"), &FlagSettings::burstMinutes, 1, 60},
    {QStringLiteral("flagTopRatings"), &FlagSettings::topRatings, 1, 1000000},
    {QStringLiteral("flagTopPercent"), &FlagSettings::topPercent, 50, 100},
};

// The sentences of the rules.
const QString RhythmText =
    QStringLiteral("终端 %1 给%2连续评了 %3 次，每次都在可以再评的 30 分钟刚过时（%4 至 %5），"
                   "像是有人每到时间就替自己按一次。");
const QString BurstText =
    QStringLiteral("终端 %1 在 %2 分钟内收到 %3 次评分（%4 至 %5），顾客很难这样一个接一个地评。");
const QString DefaultCommentZeroText = QStringLiteral(
    "终端 %1 在 %2 给%3评了 0 分，留言却是终端预先填好的“%4”，可能是误触，或没看清就提交了。");
const QString TopScoresText =
    QStringLiteral("终端 %1 的 %2 次评分中 %3% 是 5 分（%4 至 "
                   "%5），几乎没有别的分数，值得看看是不是有人替自己评分。");

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// `staffName` must hold a callable, since calling an empty std::function throws.
QString memberText(const QString& wkNum, const std::function<QString(const QString&)>& staffName) {
    return QStringLiteral("%1（%2）").arg(staffName(wkNum), wkNum);
}

// Compares with a strict less-than, so ratings of the same moment count as equal and the stable
// sorts keep them in the order they were read.
bool byTime(const FlagRating& one, const FlagRating& other) {
    return one.ratedAt < other.ratedAt;
}

// The ratings grouped by `key`, each group in time order, groups in the order of their keys.
template <typename Key>
QList<QList<FlagRating>> groupsBy(const QList<FlagRating>& ratings, Key key) {
    QMap<QString, QList<FlagRating>> groups;
    for (const FlagRating& rating : ratings)
        groups[key(rating)] << rating;
    // A group comes into being only when a rating is put into it, so no list returned here is
    // empty and callers may use first() and last() unchecked.
    QList<QList<FlagRating>> sorted;
    for (QList<FlagRating>& group : groups) {
        std::stable_sort(group.begin(), group.end(), byTime);
        sorted << group;
    }
    return sorted;
}

// Splits the ratings of each counter and staff member into runs whose neighbouring gaps all lie
// between 30 minutes and 30 minutes plus the slack. With a slack of 5 minutes, ratings at 9:00,
// 9:31 and 10:03 have gaps of 1860 and 1920 seconds, both within 1800 to 2100, and form a run of
// three.
QList<RatingFlag> rhythmFlags(const QList<FlagRating>& ratings, const FlagSettings& settings,
                              const std::function<QString(const QString&)>& staffName) {
    // The 30 minutes are also written out in RhythmText, so a change of OpeningSeconds has to be
    // made there too.
    const qint64 latest = OpeningSeconds + qint64(settings.rhythmSlackMinutes) * 60;
    QList<RatingFlag> flags;
    const auto pairs = groupsBy(ratings, [](const FlagRating& rating) {
        return rating.clientIp + QChar(u'\n') + rating.wkNum.toCaseFolded();
    });
    for (const QList<FlagRating>& pair : pairs) {
        qsizetype start = 0;
        // Goes one step past the last rating, so that a run reaching the end of the list is closed
        // and checked as well. The size test in `continues` comes first and keeps that extra step
        // from reading beyond the list.
        for (qsizetype index = 1; index <= pair.size(); ++index) {
            const bool continues = index < pair.size() && [&] {
                const qint64 gap = pair[index - 1].ratedAt.secsTo(pair[index].ratedAt);
                // A gap that is too short ends the run just as one that is too long does.
                return gap >= OpeningSeconds && gap <= latest;
            }();
            if (continues)
                continue;
            // The run covers `start` to `index - 1`: with start 2 and index 6 it is the four
            // ratings 2, 3, 4 and 5.
            const int run = int(index - start);
            if (run >= settings.rhythmRun) {
                const FlagRating& first = pair[start];
                const FlagRating& last = pair[index - 1];
                flags << RatingFlag{FlagRule::Rhythm,
                                    first.clientIp,
                                    first.wkNum,
                                    first.ratedAt,
                                    last.ratedAt,
                                    run,
                                    RhythmText.arg(first.clientIp,
                                                   memberText(first.wkNum, staffName),
                                                   QString::number(run), timeText(first.ratedAt),
                                                   timeText(last.ratedAt))};
            }
            // The rating that broke the run may be the first of the next one.
            start = index;
        }
    }
    return flags;
}

// Works in two passes per counter: the first marks the ratings that lie in a full enough window,
// the second joins marked neighbours. With a window of 5 minutes and 3 ratings needed, ratings at
// minutes 0, 2, 4 and 6 fill two overlapping windows, 0 to 4 and 2 to 6, and give one burst of
// four instead of two flags.
QList<RatingFlag> burstFlags(const QList<FlagRating>& ratings, const FlagSettings& settings) {
    const qint64 window = qint64(settings.burstMinutes) * 60;
    QList<RatingFlag> flags;
    const auto counters =
        groupsBy(ratings, [](const FlagRating& rating) { return rating.clientIp; });
    for (const QList<FlagRating>& counter : counters) {
        // Every rating that lies in some window of `burstMinutes` holding enough ratings.
        QList<bool> inBurst(counter.size(), false);
        // Last rating inside the window that begins at `first`. It only moves forward, because a
        // later start cannot bring the end of the window back.
        qsizetype last = 0;
        for (qsizetype first = 0; first < counter.size(); ++first) {
            // When the previous window held a single rating, `last` is now one behind `first` and
            // has to catch up before the count is taken.
            last = std::max(last, first);
            while (last + 1 < counter.size() &&
                   counter[first].ratedAt.secsTo(counter[last + 1].ratedAt) <= window)
                ++last;
            if (last - first + 1 >= settings.burstRatings)
                std::fill(inBurst.begin() + first, inBurst.begin() + last + 1, true);
        }
        // Each run of such ratings is one burst.
        for (qsizetype start = 0; start < counter.size();) {
            if (!inBurst[start]) {
                ++start;
                continue;
            }
            qsizetype end = start;
            // Marked neighbours can still belong to different bursts. With the same settings,
            // ratings at minutes 0, 1, 2 and 10, 11, 12 are all marked, and only the gap of 8
            // minutes separates the two bursts.
            while (end + 1 < counter.size() && inBurst[end + 1] &&
                   counter[end].ratedAt.secsTo(counter[end + 1].ratedAt) <= window)
                ++end;
            const int count = int(end - start + 1);
            // The staff number stays empty, as the ratings of a burst may concern several members.
            flags << RatingFlag{
                FlagRule::Burst,
                counter[start].clientIp,
                QString(),
                counter[start].ratedAt,
                counter[end].ratedAt,
                count,
                BurstText.arg(counter[start].clientIp, QString::number(settings.burstMinutes),
                              QString::number(count), timeText(counter[start].ratedAt),
                              timeText(counter[end].ratedAt))};
            start = end + 1;
        }
    }
    return flags;
}

// Takes the list by value because it sorts it; the caller's order is left alone.
QList<RatingFlag> defaultCommentFlags(QList<FlagRating> ratings,
                                      const std::function<QString(const QString&)>& staffName) {
    std::stable_sort(ratings.begin(), ratings.end(), byTime);
    QList<RatingFlag> flags;
    for (const FlagRating& rating : std::as_const(ratings)) {
        if (rating.score != 0 || !RatingTexts::isDefaultComment(rating.memo))
            continue;
        // One arg() call with all the texts fills the places in a single pass, so a percent sign
        // and digit inside a name are not mistaken for a place.
        flags << RatingFlag{FlagRule::DefaultCommentZero,
                            rating.clientIp,
                            rating.wkNum,
                            rating.ratedAt,
                            rating.ratedAt,
                            1,
                            DefaultCommentZeroText.arg(rating.clientIp, timeText(rating.ratedAt),
                                                       memberText(rating.wkNum, staffName),
                                                       RatingTexts::DefaultComment)};
    }
    return flags;
}

QList<RatingFlag> topScoreFlags(const QList<FlagRating>& ratings, const FlagSettings& settings) {
    QList<RatingFlag> flags;
    const auto counters =
        groupsBy(ratings, [](const FlagRating& rating) { return rating.clientIp; });
    for (const QList<FlagRating>& counter : counters) {
        const qsizetype fives = std::count_if(counter.cbegin(), counter.cend(),
                                              [](const FlagRating& r) { return r.score == 5; });
        // Multiplying instead of dividing keeps the test exact in whole numbers. With 95 percent
        // required, 19 fives out of 20 give 1900 against 1900 and are flagged, while 18 give 1800
        // and are not.
        if (counter.size() < settings.topRatings ||
            fives * 100 < qsizetype(settings.topPercent) * counter.size())
            continue;
        // Rounds down, so 199 fives out of 200 show as 99 and 100 appears only when all scores are
        // fives.
        const int percent = int(fives * 100 / counter.size());
        flags << RatingFlag{
            FlagRule::TopScoresOnly,
            counter.first().clientIp,
            QString(),
            counter.first().ratedAt,
            counter.last().ratedAt,
            int(counter.size()),
            TopScoresText.arg(counter.first().clientIp, QString::number(counter.size()),
                              QString::number(percent), timeText(counter.first().ratedAt),
                              timeText(counter.last().ratedAt))};
    }
    return flags;
}

} // namespace

// One rating can count towards flags of several rules; nothing is removed between them.
QList<RatingFlag> findFlags(QList<FlagRating> ratings, const FlagSettings& settings,
                            const std::function<QString(const QString&)>& staffName) {
    return rhythmFlags(ratings, settings, staffName) + burstFlags(ratings, settings) +
           defaultCommentFlags(ratings, staffName) + topScoreFlags(ratings, settings);
}

// Starts from the defaults of FlagSettings and replaces only what the table holds in usable form.
// Without the settings table the defaults are returned as they are.
FlagSettings readFlagSettings(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    FlagSettings settings;
    if (FollowUp::missingTables(query).contains(FollowUp::SettingsTable))
        return settings;
    query.setSql(QStringLiteral("select name, value from %1").arg(FollowUp::SettingsTable));
    query.open();
    for (; !query.eof(); query.next()) {
        const QString name = query.fieldText(QStringLiteral("name"));
        for (const FlagSettingName& setting : FlagSettingNames) {
            if (name.compare(setting.name, Qt::CaseInsensitive) != 0)
                continue;
            bool ok = false;
            const int value = query.fieldText(QStringLiteral("value")).trimmed().toInt(&ok);
            // Text that is no whole number, or a value out of range, is passed over without a
            // message. If a name occurs in several rows, the last usable value wins.
            if (ok && value >= setting.lowest && value <= setting.highest)
                settings.*setting.value = value;
        }
    }
    query.close();
    return settings;
}

QList<RatingFlag> loadFlags(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                            const std::function<QString(const QString&)>& staffName) {
    const FlagSettings settings = readFlagSettings(query, dbConnStr);
    ReportSql::Conditions conditions;
    conditions.from = filter.from.isValid();
    conditions.to = filter.to.isValid();
    conditions.job = !filter.jobNum.isEmpty();
    // Uses the same Query, so it is asked before the statement for the ratings is set.
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    query.setSql(ReportSql::flagRatings(query.engine(), conditions, FlagMemoLength));
    // Each value is bound under the same condition that puts its placeholder into the statement;
    // the two must stay in step.
    if (conditions.from)
        query.bind(QStringLiteral(":fromTime"), filter.from.toString(QStringLiteral("yyyy-MM-dd")));
    // The upper bound is exclusive, so the day after the last one is bound: for a filter ending on
    // 2024-03-31 it is 2024-04-01, which keeps the ratings of the whole 31st.
    if (conditions.to)
        query.bind(QStringLiteral(":toTime"),
                   filter.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    if (conditions.job)
        query.bind(QStringLiteral(":jobNum"), filter.jobNum);
    query.open();
    QList<FlagRating> ratings;
    for (; !query.eof(); query.next())
        ratings << FlagRating{query.fieldText(QStringLiteral("wknum")),
                              query.fieldText(QStringLiteral("clientip")),
                              query.fieldDateTime(QStringLiteral("ratedat")),
                              query.fieldText(QStringLiteral("score")).toDouble(),
                              query.fieldText(QStringLiteral("memo"))};
    query.close();
    return findFlags(ratings, settings, staffName);
}
