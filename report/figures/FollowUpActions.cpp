/*
 * Reads and writes the follow-up settings, the marks that set ratings aside and the cases of low
 * ratings, and reads the trail, all through a Query the caller passes in. keyCondition and bindKey
 * belong together: the first names placeholders that the second fills. setAside and restore share
 * runMarkChange, which also keeps the summary in step, while changeCase runs its own batch. Each
 * change of a mark or case is one conditional statement, so zero affected rows is an answer, and a
 * second query then tells an unchanged rating from one that is not there.
 */
#include "FollowUpActions.h"

#include "EngineSql.h"
#include "Errors.h"
#include "Query.h"
#include "RatingSummary.h"
#include "SharedSql.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace FollowUp {
namespace {

// The names the settings go by in RatingSettings.
const QString LowScoreName = QStringLiteral("lowScore");
const QString DueDaysName = QStringLiteral("dueDays");

// Puts the key test on whichever table goes by `alias`, so Scores, the marks and the trail can all
// be searched with one RatingKey. The values stay placeholders: a statement built with it needs
// bindKey before it runs.
QString keyCondition(EngineKind engine, const QString& alias) {
    return QStringLiteral("%1.sWkNum = :wkNum and %1.sClIP = :clientIp and %1.dtDateTime = %2")
        .arg(alias, EngineSql::timeValue(engine, QStringLiteral(":ratedAt")));
}

void bindKey(Query& query, const RatingKey& rating) {
    query.bind(QStringLiteral(":wkNum"), rating.wkNum);
    query.bind(QStringLiteral(":clientIp"), rating.clientIp);
    query.bind(QStringLiteral(":ratedAt"), rating.ratedAt);
}

bool ratingExists(Query& query, const RatingKey& rating) {
    query.setSql(QStringLiteral("select count(*) as found from Scores as s where ") +
                 keyCondition(query.engine(), QStringLiteral("s")));
    bindKey(query, rating);
    query.open();
    // A count yields one row even when nothing matches, so the field is read without asking eof().
    const bool found = query.fieldInt(QStringLiteral("found")) > 0;
    query.close();
    return found;
}

// Runs a change of marks as a change of ratings: on the embedded store a summary that lost a
// table is taken out of the way rather than refusing the change (RatingSummary.h).
Change runMarkChange(Query& query, const RatingKey& rating, const QString& statement,
                     const QList<std::pair<QString, QVariant>>& values) {
    query.setSql(QString());
    bindKey(query, rating);
    for (const auto& [name, value] : values)
        query.bind(name, value);
    RatingSummary::executeRatingsBatch(query, {statement});
    if (query.rowsAffected() > 0)
        return Change::Done;
    // No row changed either because the mark already stood as asked or because the key matches no
    // rating; only a look at Scores tells which.
    return ratingExists(query, rating) ? Change::Unchanged : Change::NoSuchRating;
}

int settingValue(const QString& text, int fallback, int lowest, int highest) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // `ok` matters because toInt gives 0 on failure, and 0 is a valid lowScore. With a range of 1
    // to 365, " 30 " gives 30, while "400" and "abc" give the fallback.
    return ok && value >= lowest && value <= highest ? value : fallback;
}

} // namespace

Settings readSettings(Query& query) {
    query.setSql(QStringLiteral("select name, value from %1").arg(SettingsTable));
    query.open();
    Settings settings;
    const Settings defaults;
    for (; !query.eof(); query.next()) {
        const QString name = query.fieldText(QStringLiteral("name"));
        const QString value = query.fieldText(QStringLiteral("value"));
        // Other names are passed over: the same table holds the thresholds of the rating flags.
        if (name.compare(LowScoreName, Qt::CaseInsensitive) == 0)
            settings.lowScore = settingValue(value, defaults.lowScore, 0, MaxLowScore);
        else if (name.compare(DueDaysName, Qt::CaseInsensitive) == 0)
            settings.dueDays = settingValue(value, defaults.dueDays, 1, 365);
    }
    query.close();
    return settings;
}

void writeSettings(Query& query, const Settings& settings) {
    // Both values are checked before anything is bound, so a bad one leaves the stored pair as it
    // was.
    if (settings.lowScore < 0 || settings.lowScore > MaxLowScore)
        throw AppError(QStringLiteral("差评分数线须在 0 到 4 之间。"));
    if (settings.dueDays < 1 || settings.dueDays > 365)
        throw AppError(QStringLiteral("办结期限须在 1 到 365 个工作日之间。"));
    // The first arg() fills %1 with the table and leaves %2, which the later arg() calls fill with
    // a name: "lowScore" gives :lowScore and :lowScoreValue. The placeholders bound below must
    // keep to that pattern.
    const QString upsert = QStringLiteral("insert into %1(name, value) values(:%2, :%2Value) "
                                          "on conflict(name) do update set value = excluded.value")
                               .arg(SettingsTable);
    query.setSql(QString());
    query.bind(QStringLiteral(":lowScore"), LowScoreName);
    query.bind(QStringLiteral(":lowScoreValue"), QString::number(settings.lowScore));
    query.bind(QStringLiteral(":dueDays"), DueDaysName);
    query.bind(QStringLiteral(":dueDaysValue"), QString::number(settings.dueDays));
    query.executeBatch(
        {upsert.arg(QStringLiteral("lowScore")), upsert.arg(QStringLiteral("dueDays"))});
}

// Selects the key from Scores within the insert itself, so a missing rating inserts nothing. When
// a mark is already there, the conflict clause updates it only if it is not in force; repeating
// the call therefore keeps the first reason and account and comes back as Unchanged.
Change setAside(Query& query, const RatingKey& rating, const QString& reason,
                const QString& account) {
    if (reason.trimmed().isEmpty())
        throw AppError(QStringLiteral("请写明作废的原因。"));
    const EngineKind engine = query.engine();
    // The mark takes the rating's key as stored: its spelling of the numbers, every digit of
    // its time. A mark undone before is set again in its row.
    const QString statement =
        QStringLiteral("insert into %1(%2, setAside, reason, account, changedAt) "
                       "select s.sWkNum, s.sClIP, s.dtDateTime, %3, :reason, :account, %4 "
                       "from Scores as s where %5 limit 1 on conflict(%2) do update set "
                       "setAside = excluded.setAside, reason = excluded.reason, "
                       "account = excluded.account, changedAt = excluded.changedAt "
                       "where not %1.setAside")
            .arg(MarksTable, RatingKeyColumns, EngineSql::boolean(engine, true),
                 SharedSql::serverNow(engine), keyCondition(engine, QStringLiteral("s")));
    return runMarkChange(
        query, rating, statement,
        {{QStringLiteral(":reason"), reason.trimmed()}, {QStringLiteral(":account"), account}});
}

// Updates the mark's row rather than deleting it, so a later setAside meets it as a conflict. The
// key is tested on the marks table itself, and a rating with no mark, or one restored before,
// changes no row.
Change restore(Query& query, const RatingKey& rating, const QString& reason,
               const QString& account) {
    const EngineKind engine = query.engine();
    const QString statement =
        QStringLiteral("update %1 set setAside = %2, reason = :reason, account = :account, "
                       "changedAt = %3 where setAside and %4")
            .arg(MarksTable, EngineSql::boolean(engine, false), SharedSql::serverNow(engine),
                 keyCondition(engine, MarksTable));
    return runMarkChange(
        query, rating, statement,
        {{QStringLiteral(":reason"), reason.trimmed()}, {QStringLiteral(":account"), account}});
}

Change changeCase(Query& query, const RatingKey& rating, const QString& state, const QString& note,
                  const QString& account) {
    if (!QStringList{OpenState, WorkingState, ClosedState}.contains(state))
        throw AppError(QStringLiteral("未知的处理状态。"));
    if (state == ClosedState && note.trimmed().isEmpty())
        throw AppError(QStringLiteral("办结前请写明处理情况。"));
    // Read first, because readSettings puts its own statement on the same query and would replace
    // one prepared earlier.
    const int lowScore = readSettings(query).lowScore;
    const EngineKind engine = query.engine();
    // The case takes the rating's key as stored; a case changes only when its state or note does.
    const QString statement =
        QStringLiteral("insert into %1(%2, state, note, account, changedAt) "
                       "select s.sWkNum, s.sClIP, s.dtDateTime, :state, :note, :account, %3 "
                       "from Scores as s where %4 and s.iWkScore <= :lowScore limit 1 "
                       "on conflict(%2) do update set state = excluded.state, "
                       "note = excluded.note, account = excluded.account, "
                       "changedAt = excluded.changedAt where %1.state <> excluded.state "
                       "or %1.note <> excluded.note")
            .arg(CasesTable, RatingKeyColumns, SharedSql::serverNow(engine),
                 keyCondition(engine, QStringLiteral("s")));
    query.setSql(QString());
    bindKey(query, rating);
    query.bind(QStringLiteral(":state"), state);
    query.bind(QStringLiteral(":note"), note.trimmed());
    query.bind(QStringLiteral(":account"), account);
    query.bind(QStringLiteral(":lowScore"), lowScore);
    query.executeBatch({statement});
    if (query.rowsAffected() > 0)
        return Change::Done;
    // The threshold is part of this check too: with lowScore 1, a rating of 3 gives NoSuchRating
    // even though it is stored.
    query.setSql(QStringLiteral("select count(*) as found from Scores as s where %1 and "
                                "s.iWkScore <= :lowScore")
                     .arg(keyCondition(engine, QStringLiteral("s"))));
    bindKey(query, rating);
    query.bind(QStringLiteral(":lowScore"), lowScore);
    query.open();
    const bool found = query.fieldInt(QStringLiteral("found")) > 0;
    query.close();
    return found ? Change::Unchanged : Change::NoSuchRating;
}

QString computerAccount() {
    QString name;
    // getpwuid() gives null for a user without an entry; the user number then stands in, as in
    // 1000@host. pw_name points to storage that later calls may reuse, so it is copied at once.
    if (const passwd* entry = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(entry->pw_name);
    if (name.isEmpty())
        name = QString::number(geteuid());
    return name + QLatin1Char('@') + QSysInfo::machineHostName();
}

QList<TrailLine> trailOf(Query& query, const RatingKey& rating) {
    const EngineKind engine = query.engine();
    // The embedded store's time is taken as stored; otherwise it is formatted to milliseconds, the
    // text form TrailLine::at describes.
    const QString at = engine == EngineKind::Embedded
                           ? QStringLiteral("t.at")
                           : QStringLiteral("to_char(t.at, 'YYYY-MM-DD HH24:MI:SS.MS')");
    query.setSql(QStringLiteral("select %1 as at, t.login, t.account, t.what, t.oldState, "
                                "t.newState, t.note from %2 as t where %3 order by t.id")
                     .arg(at, TrailTable, keyCondition(engine, QStringLiteral("t"))));
    bindKey(query, rating);
    query.open();
    QList<TrailLine> lines;
    // TrailLine is filled by position, so this order must match its members; all are strings, so
    // the compiler would not notice a swap.
    for (; !query.eof(); query.next())
        lines << TrailLine{query.fieldText(QStringLiteral("at")),
                           query.fieldText(QStringLiteral("login")),
                           query.fieldText(QStringLiteral("account")),
                           query.fieldText(QStringLiteral("what")),
                           query.fieldText(QStringLiteral("oldState")),
                           query.fieldText(QStringLiteral("newState")),
                           query.fieldText(QStringLiteral("note"))};
    query.close();
    return lines;
}

} // namespace FollowUp
