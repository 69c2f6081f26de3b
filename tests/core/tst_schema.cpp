// The schema of a new database, as SQL kept in the tree: every statement the initialisation batch
// runs on each engine (tests/data/schema-*.sql). A change of the schema shows in review as SQL; an
// accidental one fails here. After an intended change, write the files again and review them:
//   RATING_UPDATE_SCHEMA=1 ./test.sh -R tst_schema

#include "ConnStr.h"
#include "Database.h"
#include "TestMain.h"

#include <QFile>
#include <QtTest>

namespace {

// Statements are long; the files break them at blanks outside quoted text, so that a change shows
// on the line it is on. The files stay SQL that runs as it stands.
constexpr qsizetype LineWidth = 100;
const QString Continuation = QStringLiteral("    ");

QStringList wrapped(const QString& statement) {
    QStringList lines;
    QString line;
    QString word;
    QChar quote;
    const auto endWord = [&] {
        const qsizetype width = line.isEmpty() ? word.size() : line.size() + 1 + word.size();
        if (!line.isEmpty() && width > LineWidth) {
            lines << line;
            line = Continuation + word;
        } else {
            line +=
                (line.isEmpty() || line == Continuation ? QString() : QStringLiteral(" ")) + word;
        }
        word.clear();
    };
    for (const QChar c : statement) {
        if (quote.isNull() && c == u' ') {
            if (!word.isEmpty())
                endWord();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = quote.isNull() ? c : (quote == c ? QChar() : quote);
        word += c;
    }
    if (!word.isEmpty())
        endWord();
    lines << line;
    return lines;
}

QString schemaText(EngineKind engine, const QString& engineName) {
    QString text = QStringLiteral("-- Every statement a new database gets on %1, in the order "
                                  "they run\n-- (Database::initialisationBatch). Written by "
                                  "tests/core/tst_schema.cpp: do not edit.\n")
                       .arg(engineName);
    for (const QString& statement : Database::initialisationBatch(engine))
        text +=
            QLatin1Char('\n') + wrapped(statement).join(QLatin1Char('\n')) + QStringLiteral(";\n");
    return text;
}

// The first line where `actual` and `expected` part, for the failure message.
QString firstDifference(const QString& actual, const QString& expected) {
    const QStringList ours = actual.split(QLatin1Char('\n'));
    const QStringList kept = expected.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < qMax(ours.size(), kept.size()); ++i) {
        const QString one = ours.value(i);
        const QString other = kept.value(i);
        if (one != other)
            return QStringLiteral("line %1:\n  kept:  %2\n  built: %3").arg(i + 1).arg(other, one);
    }
    return {};
}

} // namespace

class tst_Schema : public QObject {
    Q_OBJECT

private slots:
    void keptAsSql_data();
    void keptAsSql();
};

void tst_Schema::keptAsSql_data() {
    QTest::addColumn<EngineKind>("engine");
    QTest::addColumn<QString>("file");
    QTest::newRow("embedded") << EngineKind::Embedded << QStringLiteral("schema-embedded.sql");
    QTest::newRow("postgresql") << EngineKind::PostgreSql
                                << QStringLiteral("schema-postgresql.sql");
}

// The statements as the initialisation builds them are those kept in the file, to the character.
void tst_Schema::keptAsSql() {
    QFETCH(EngineKind, engine);
    QFETCH(QString, file);
    const QString path = QStringLiteral(SCHEMA_DIR "/") + file;
    const QString built =
        schemaText(engine, engine == EngineKind::Embedded ? QStringLiteral("the embedded store")
                                                          : QStringLiteral("PostgreSQL"));
    if (!qEnvironmentVariableIsEmpty("RATING_UPDATE_SCHEMA")) {
        QFile out(path);
        QVERIFY2(out.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        out.write(built.toUtf8());
    }
    QFile in(path);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(path + QStringLiteral(" is missing")));
    const QString kept = QString::fromUtf8(in.readAll());
    QVERIFY2(built == kept,
             qPrintable(QStringLiteral("The schema differs from %1 at %2\nIf the change is meant, "
                                       "write the file again: RATING_UPDATE_SCHEMA=1 ./test.sh -R "
                                       "tst_schema")
                            .arg(path, firstDifference(built, kept))));
}

RATING_TEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
