// The follow-up's tables on both engines: the settings every manager of a database shares, and the
// trail of the ratings set aside and restored, which the database refuses to change.
#include "DbBackends.h"
#include "EngineSql.h"
#include "Errors.h"
#include "FollowUpActions.h"
#include "HelperChecks.h"
#include "Query.h"
#include "TestMain.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest/QtTest>

namespace {

// A database with one rating of A01 at 2024-04-01 10:00 from 10.0.0.7; its key.
FollowUp::RatingKey oneRating(const DbBackend& db) {
    createInitialisedScore(db);
    execOnScore(db,
                "insert into Scores(sWkNum, sWkJobNum, iWkScore, sClIP, sMemo, dtDateTime) "
                "values('A01', '001', 0, '10.0.0.7', '', :time)",
                {{":time", QDateTime(QDate(2024, 4, 1), QTime(10, 0))}});
    Query query;
    query.setConnStr(db.dbConnStr());
    query.setSql(QStringLiteral("select %1 as ratedat from Scores")
                     .arg(EngineSql::timeText(db.engine, QStringLiteral("dtDateTime"))));
    query.open();
    HELPER_VERIFY(!query.eof());
    return {QStringLiteral("a01"), QStringLiteral("10.0.0.7"),
            query.fieldText(QStringLiteral("ratedat"))};
}

QString serverNow(const DbBackend& db) {
    return scalarOnScore(db, db.engine == EngineKind::Embedded
                                 ? "select strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')"
                                 : "select to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS.MS')")
        .toString();
}

QDateTime time(const QString& text) {
    const QDateTime parsed =
        QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    HELPER_VERIFY2(parsed.isValid(), qPrintable(text));
    return parsed;
}

} // namespace

class tst_FollowUp : public QObject {
    Q_OBJECT

private slots:
    void settingsSharedByTheDatabase_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Defaults while nothing is stored or a value is no number in range; what one manager stores,
    // every manager reads; values out of range are refused with a reason.
    void settingsSharedByTheDatabase() {
        FETCH_BACKEND(db);
        try {
            createInitialisedScore(db);
            Query query;
            query.setConnStr(db.dbConnStr());
            FollowUp::Settings settings = FollowUp::readSettings(query);
            QCOMPARE(settings.lowScore, 1);
            QCOMPARE(settings.dueDays, 15);

            FollowUp::writeSettings(query, {2, 10});
            Query other;
            other.setConnStr(db.dbConnStr());
            settings = FollowUp::readSettings(other);
            QCOMPARE(settings.lowScore, 2);
            QCOMPARE(settings.dueDays, 10);

            for (const FollowUp::Settings& refused :
                 {FollowUp::Settings{5, 15}, FollowUp::Settings{-1, 15}, FollowUp::Settings{1, 0},
                  FollowUp::Settings{1, 366}})
                QVERIFY_THROWS_EXCEPTION(AppError, FollowUp::writeSettings(query, refused));
            QCOMPARE(FollowUp::readSettings(query).lowScore, 2);

            execOnScore(db, "update RatingSettings set value = 'x' where name = 'LOWSCORE'");
            execOnScore(db, "update RatingSettings set value = '9999' where name = 'dueDays'");
            settings = FollowUp::readSettings(query);
            QCOMPARE(settings.lowScore, 1);
            QCOMPARE(settings.dueDays, 15);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void trailOfEveryMark_data() {
        addBackendColumn();
        addBackendRows();
    }
    // Each mark and its undoing leave a line: what, from which state to which, the reason, the
    // database login (none on the embedded store), the computer account and the server's time.
    void trailOfEveryMark() {
        FETCH_BACKEND(db);
        try {
            const FollowUp::RatingKey rating = oneRating(db);
            const QString before = serverNow(db);
            Query query;
            query.setConnStr(db.dbConnStr());
            using FollowUp::Change;
            QCOMPARE(FollowUp::setAside(query, rating, "恶意评价", "li@desk-1"), Change::Done);
            QCOMPARE(FollowUp::setAside(query, rating, "恶意评价", "li@desk-1"), Change::Unchanged);
            QCOMPARE(FollowUp::restore(query, rating, "申诉成立", "wang@desk-2"), Change::Done);
            QCOMPARE(FollowUp::setAside(query, rating, "重复评价", "li@desk-1"), Change::Done);
            const QString after = serverNow(db);

            const QList<FollowUp::TrailLine> trail = FollowUp::trailOf(query, rating);
            QCOMPARE(trail.size(), 3);
            const QString login = db.engine == EngineKind::Embedded ? QString() : db.user;
            const QStringList expected{"mark|valid|setAside|恶意评价|li@desk-1|" + login,
                                       "mark|setAside|valid|申诉成立|wang@desk-2|" + login,
                                       "mark|valid|setAside|重复评价|li@desk-1|" + login};
            QStringList lines;
            for (const FollowUp::TrailLine& line : trail) {
                lines << QStringList{line.what, line.oldState, line.newState,
                                     line.note, line.account,  line.login}
                             .join('|');
                // The server keeps milliseconds, rounded: a second's leeway either side.
                const QDateTime at = time(line.at);
                QVERIFY2(at >= time(before).addSecs(-1) && at <= time(after).addSecs(1),
                         qPrintable(line.at));
            }
            QCOMPARE(lines, expected);
            QCOMPARE(FollowUp::computerAccount().count('@'), 1);
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }

    void nobodyRewritesTheTrail_data() {
        addBackendColumn();
        addBackendRows();
    }
    // The database itself refuses to change or delete a line of the trail, whoever asks: its
    // owner included, on a connection of a query tool. On PostgreSQL, which truncates a table
    // without its row triggers, marks and cases cannot be truncated either.
    void nobodyRewritesTheTrail() {
        FETCH_BACKEND(db);
        try {
            const FollowUp::RatingKey rating = oneRating(db);
            Query query;
            query.setConnStr(db.dbConnStr());
            FollowUp::setAside(query, rating, "误触或测试", "li@desk-1");
            QStringList refused{"update RatingTrail set note = 'x'",
                                "update RatingTrail set account = 'someone'",
                                "delete from RatingTrail"};
            if (db.engine == EngineKind::PostgreSql)
                refused << "truncate RatingTrail";
            const RawConnection tool(db);
            for (const QString& statement : refused) {
                QSqlQuery change(tool.database());
                QVERIFY2(!change.exec(statement), qPrintable(statement));
                QVERIFY2(change.lastError().text().contains("never changed"),
                         qPrintable(change.lastError().text()));
            }
            QCOMPARE(countOnScore(db, "select count(*) from RatingTrail where note = '误触或测试'"),
                     1);
            if (db.engine == EngineKind::PostgreSql) {
                for (const char* statement : {"truncate RatingMarks", "truncate RatingCases"}) {
                    QSqlQuery change(tool.database());
                    QVERIFY2(!change.exec(statement), statement);
                    QVERIFY2(change.lastError().text().contains("row by row"),
                             qPrintable(change.lastError().text()));
                }
                QCOMPARE(countOnScore(db, "select count(*) from RatingMarks"), 1);
            }
        } catch (const AppError& error) {
            QFAIL(qPrintable(error.text()));
        }
    }
};

RATING_TEST_GUILESS_MAIN(tst_FollowUp)
#include "tst_followup.moc"
