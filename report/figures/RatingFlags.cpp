/*
 * Searches ratings for four patterns that deserve a second look and describes each find in a
 * sentence for the user. loadFlags reads the thresholds, prepares one set of conditions and runs
 * the four rule functions on the same query. The rhythm and burst rules get single ratings from
 * foundRatings and cut them into runs with runsOf; the other two make flags straight from the
 * rows. The flags are then sorted together. loadFlags takes its period as given; flagPeriod is the
 * separate step that bounds it.
 */
#include "RatingFlags.h"

#include "FollowUp.h"
#include "Query.h"
#include "RatingTexts.h"
#include "ReportSql.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <type_traits>

namespace {

// The kiosk lets one counter rate one staff member again 30 minutes after the last rating.
constexpr int OpeningMinutes = 30;
constexpr int FlagMemoLength = 40;

// The names of the thresholds in RatingSettings, with their ranges.
struct FlagSettingName {
    QString name;
    // A pointer to the member lets readFlagSettings check and store every threshold in one loop; a
    // new threshold needs a member and a line in the list below.
    int FlagSettings::*value;
    int lowest;
    int highest;
};
// Both ends of a range are allowed. A stored value outside it is passed over and the default from
// FlagSettings stays, so a 2 for flagRhythmRun has no effect.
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
// The second % in "%3%" is printed as it stands, since no digit follows it.
const QString TopScoresText =
    QStringLiteral("终端 %1 的 %2 次评分中 %3% 是 5 分（%4 至 "
                   "%5），几乎没有别的分数，值得看看是不是有人替自己评分。");

QString timeText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

RatingFlag withText(RatingFlag flag, const QString& explanation) {
    flag.explanation = explanation;
    return flag;
}

using StaffName = std::function<QString(const QString&)>;

QString memberText(const QString& wkNum, const StaffName& staffName) {
    return QStringLiteral("%1（%2）").arg(staffName(wkNum), wkNum);
}

// Runs `sql` with the filter's values and reads each row with `read`, keeping what it returns.
template <typename Read>
auto rowsOf(Query& query, const QString& sql, const ReportFilter& filter, Read read) {
    query.setSql(sql);
    bindFilter(query, filter);
    query.open();
    // The element type is what the optional returned by `read` holds. An empty optional drops the
    // row.
    QList<typename std::invoke_result_t<Read, const Query&>::value_type> rows;
    for (; !query.eof(); query.next()) {
        if (auto row = read(query))
            rows << *row;
    }
    query.close();
    return rows;
}

// A rating a rule found.
struct FoundRating {
    QString clientIp;
    // Left empty when the rule is on a counter alone; followsOn then finds the numbers equal.
    QString wkNum;     // for the rules on a staff member and a counter
    QDateTime follows; // the time of the rating it follows, for the same rules
    QDateTime ratedAt;
    qint64 place = 0; // in its pair's or counter's time order
};

// The ratings `sql` found, with the filter's values; `ofPairs`: the rule is on a staff member and
// a counter.
QList<FoundRating> foundRatings(Query& query, const QString& sql, const ReportFilter& filter,
                                bool ofPairs) {
    return rowsOf(query, sql, filter, [ofPairs](const Query& row) {
        // Filled by position: the two empty braces are wkNum and follows, which are read only for
        // pairs.
        FoundRating rating{row.fieldText(QStringLiteral("clientip")),
                           {},
                           {},
                           row.fieldDateTime(QStringLiteral("ratedat")),
                           row.fieldText(QStringLiteral("rn")).toLongLong()};
        if (ofPairs) {
            rating.wkNum = row.fieldText(QStringLiteral("wknum"));
            rating.follows = row.fieldDateTime(QStringLiteral("prevat"));
        }
        return std::optional(rating);
    });
}

// The found ratings cut into runs: each goes on the run before it when `continues` says so.
template <typename Continues>
QList<QList<FoundRating>> runsOf(const QList<FoundRating>& found, Continues continues) {
    // Compares each rating only with the one just before it, so the ratings of a pair or counter
    // must arrive together and in time order; nothing is sorted here. With followsOn, places 4, 5,
    // 6 and 9 of one counter give two runs, 4 to 6 and 9 alone. No run is left empty, so the rules
    // can take first() and last() of each.
    QList<QList<FoundRating>> runs;
    for (const FoundRating& rating : found) {
        if (runs.isEmpty() || !continues(runs.last().last(), rating))
            runs.append(QList<FoundRating>());
        runs.last() << rating;
    }
    return runs;
}

// The next rating of the same pair or counter in its time order. Numbers and addresses compare
// without regard to case, as the columns of Scores do on both engines.
bool followsOn(const FoundRating& before, const FoundRating& rating) {
    // A gap in the places means the rule did not find a rating in between, and that ends the run.
    return rating.clientIp.compare(before.clientIp, Qt::CaseInsensitive) == 0 &&
           rating.wkNum.compare(before.wkNum, Qt::CaseInsensitive) == 0 &&
           rating.place == before.place + 1;
}

QList<RatingFlag> rhythmFlags(Query& query, const ReportSql::Conditions& conditions,
                              const ReportFilter& filter, const FlagSettings& settings,
                              const StaffName& staffName) {
    // Each rating found follows the one before it within the opening's span; a run is a row of
    // them one after another, and the rating the first of them follows.
    const QList<FoundRating> found =
        foundRatings(query,
                     ReportSql::flagRhythms(query.engine(), conditions, OpeningMinutes,
                                            settings.rhythmSlackMinutes),
                     filter, true);
    QList<RatingFlag> flags;
    for (const QList<FoundRating>& run : runsOf(found, followsOn)) {
        // The rating the series starts from is not in the run itself. If 9:31, 10:02 and 10:33 are
        // found and 9:31 follows 9:00, the run has 3 entries, and the flag counts 4 ratings from
        // 9:00 to 10:33.
        const int ratings = int(run.size()) + 1;
        // The length is judged here, as the query receives only the opening time and the slack;
        // the burst rule hands its least number to the query instead.
        if (ratings < settings.rhythmRun)
            continue;
        const FoundRating& last = run.last();
        const QDateTime first = run.first().follows;
        flags << RatingFlag{FlagRule::Rhythm,
                            last.clientIp,
                            last.wkNum,
                            first,
                            last.ratedAt,
                            ratings,
                            RhythmText.arg(last.clientIp, memberText(last.wkNum, staffName),
                                           QString::number(ratings), timeText(first),
                                           timeText(last.ratedAt))};
    }
    return flags;
}

QList<RatingFlag> burstFlags(Query& query, const ReportSql::Conditions& conditions,
                             const ReportFilter& filter, const FlagSettings& settings) {
    // Each rating found lies in a span that holds enough; a burst is a row of them one after
    // another, no two further apart than the span.
    const qint64 spanMs = qint64(settings.burstMinutes) * 60 * 1000;
    const QList<FoundRating> found =
        foundRatings(query,
                     ReportSql::flagBursts(query.engine(), conditions, settings.burstRatings,
                                           settings.burstMinutes),
                     filter, false);
    QList<RatingFlag> flags;
    // Places alone would join two bursts with no rating between them: ratings at 9:00, 9:01, 9:02,
    // 11:00, 11:01 and 11:02 have places 1 to 6, and with a span of 5 minutes only the time test
    // splits them. The span bounds each step, so a burst as a whole can last longer.
    const auto continues = [&](const FoundRating& before, const FoundRating& rating) {
        return followsOn(before, rating) && before.ratedAt.msecsTo(rating.ratedAt) <= spanMs;
    };
    for (const QList<FoundRating>& burst : runsOf(found, continues)) {
        const FoundRating& first = burst.first();
        const FoundRating& last = burst.last();
        const int ratings = int(burst.size());
        flags << RatingFlag{FlagRule::Burst,
                            first.clientIp,
                            QString(),
                            first.ratedAt,
                            last.ratedAt,
                            ratings,
                            BurstText.arg(first.clientIp, QString::number(settings.burstMinutes),
                                          QString::number(ratings), timeText(first.ratedAt),
                                          timeText(last.ratedAt))};
    }
    return flags;
}

// The default comment is recognised here, not in the statement: a row with another memo returns an
// empty optional and rowsOf drops it. Each flag covers one rating, so its two times are the same.
QList<RatingFlag> defaultCommentFlags(Query& query, const ReportSql::Conditions& conditions,
                                      const ReportFilter& filter, const StaffName& staffName) {
    const QString sql = ReportSql::flagZeros(query.engine(), conditions, FlagMemoLength);
    return rowsOf(query, sql, filter, [&](const Query& row) {
        if (!RatingTexts::isDefaultComment(row.fieldText(QStringLiteral("memo"))))
            return std::optional<RatingFlag>();
        const QDateTime ratedAt = row.fieldDateTime(QStringLiteral("ratedat"));
        const RatingFlag flag{FlagRule::DefaultCommentZero,
                              row.fieldText(QStringLiteral("clientip")),
                              row.fieldText(QStringLiteral("wknum")),
                              ratedAt,
                              ratedAt,
                              1,
                              {}};
        return std::optional(
            withText(flag, DefaultCommentZeroText.arg(flag.clientIp, timeText(ratedAt),
                                                      memberText(flag.wkNum, staffName),
                                                      RatingTexts::DefaultComment)));
    });
}

QList<RatingFlag> topScoreFlags(Query& query, const ReportSql::Conditions& conditions,
                                const ReportFilter& filter, const FlagSettings& settings) {
    const QString sql = ReportSql::flagTopCounters(query.engine(), conditions, settings.topRatings,
                                                   settings.topPercent);
    return rowsOf(query, sql, filter, [&](const Query& row) {
        const RatingFlag flag{FlagRule::TopScoresOnly,
                              row.fieldText(QStringLiteral("clientip")),
                              QString(),
                              row.fieldDateTime(QStringLiteral("firstat")),
                              row.fieldDateTime(QStringLiteral("lastat")),
                              row.fieldInt(QStringLiteral("ratings")),
                              {}};
        // Rounded down, so 199 of 200 shows as 99. The product is 64-bit because a count above
        // 21474836 times 100 would overflow an int, and max() keeps a count of 0 from being the
        // divisor.
        const int percent =
            int(qint64(row.fieldInt(QStringLiteral("fives"))) * 100 / std::max(flag.ratings, 1));
        return std::optional(
            withText(flag, TopScoresText.arg(flag.clientIp, QString::number(flag.ratings),
                                             QString::number(percent), timeText(flag.from),
                                             timeText(flag.to))));
    });
}

// By rule, then by counter, staff member and time.
bool flagOrder(const RatingFlag& one, const RatingFlag& other) {
    const auto key = [](const RatingFlag& flag) {
        // Rules sort by their enum value. The staff number is case-folded, while the address is
        // compared as spelled.
        return std::make_tuple(int(flag.rule), flag.clientIp, flag.wkNum.toCaseFolded(), flag.from);
    };
    return key(one) < key(other);
}

} // namespace

// Bounds the period to at most FlagDays days, both ends included: if FlagDays were 30 and the last
// day 30 June, the earliest day would be 1 June. An earlier or open start moves up to that day, a
// later one stays; an open end becomes today.
ReportFilter flagPeriod(const ReportFilter& filter, const QDate& today) {
    ReportFilter period = filter;
    period.to = filter.to.isValid() ? filter.to : today;
    const QDate earliest = period.to.addDays(1 - FlagDays);
    period.from = filter.from.isValid() ? std::max(filter.from, earliest) : earliest;
    return period;
}

FlagSettings readFlagSettings(Query& query, const QString& dbConnStr) {
    query.setConnStr(dbConnStr);
    FlagSettings settings;
    // A database without the settings table gets the defaults; selecting from the table would
    // fail.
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
            if (ok && value >= setting.lowest && value <= setting.highest)
                settings.*setting.value = value;
        }
    }
    query.close();
    return settings;
}

QList<RatingFlag> loadFlags(Query& query, const QString& dbConnStr, const ReportFilter& filter,
                            const StaffName& staffName) {
    // Must come first: readFlagSettings sets the connection that setAsideKnown and the rules below
    // use.
    const FlagSettings settings = readFlagSettings(query, dbConnStr);
    ReportSql::Conditions conditions = conditionsOf(filter);
    conditions.setAsideKnown = FollowUp::setAsideKnown(query);
    // C++ does not fix which operand of + is evaluated first. It makes no difference here, as each
    // rule sets its own statement, binds its values and closes the query before it returns.
    QList<RatingFlag> flags = rhythmFlags(query, conditions, filter, settings, staffName) +
                              burstFlags(query, conditions, filter, settings) +
                              defaultCommentFlags(query, conditions, filter, staffName) +
                              topScoreFlags(query, conditions, filter, settings);
    // Stable, so flags with equal keys keep the order their query gave.
    std::stable_sort(flags.begin(), flags.end(), flagOrder);
    return flags;
}
