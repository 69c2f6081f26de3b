/*
 * Turns a server address, login and password into an OLE DB style connection string, and reads
 * such a string back into a ConnectionTarget that names the engine and where its data is. Both
 * directions follow the same quoting rules, so a change to how values are written needs the
 * matching change in splitPairs. parseConnStr splits the text into pairs, takes out the keys it
 * knows, refuses any left over, and lets the form of the address choose between the embedded store
 * and PostgreSQL. Every refusal goes through malformed, which throws DatabaseError. The file keeps
 * no changing state; only defaultStoreFolder touches the disk.
 */
#include "ConnStr.h"

#include "Errors.h"
#include "Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

const QString kProvider = QStringLiteral("SQLOLEDB.1");
const QString kDatabase = QStringLiteral("score");

// A value that would split the string or change its meaning when written plainly.
bool needsQuoting(const QString& value) {
    // Must come first: front() and back() below may not be called on an empty string.
    if (value.isEmpty())
        return false;
    // An "=" needs no quotes, because splitPairs ends a key at the first "=" and reads the value
    // up to the next ";".
    return value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
           value.contains(QLatin1Char('\'')) || value.front().isSpace() || value.back().isSpace();
}

// OLE DB quoting: double quotes around the value; single quotes when the value holds a double
// quote; double quotes with each inner double quote doubled when it holds both kinds.
QString quoted(const QString& value) {
    if (!needsQuoting(value))
        return value;
    const bool hasDouble = value.contains(QLatin1Char('"'));
    const bool hasSingle = value.contains(QLatin1Char('\''));
    if (hasDouble && !hasSingle)
        return QLatin1Char('\'') + value + QLatin1Char('\'');
    // With both kinds, a"b'c is written as "a""b'c". A value holding only single quotes or a
    // semicolon also ends here, with nothing to double.
    QString inner = value;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString build(const QString& serverIP, const QString& loginUser, const QString& loginPassword,
              bool withDatabase) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + quoted(loginPassword) +
           QStringLiteral(";Persist Security Info=True;User ID=") + quoted(loginUser) +
           (withDatabase ? QStringLiteral(";Initial Catalog=score;Data Source=")
                         : QStringLiteral(";Data Source=")) +
           quoted(serverIP);
}

[[noreturn]] void malformed(const QString& why) {
    throw DatabaseError(QStringLiteral("The connection string is not valid: %1.").arg(why));
}

// Splits "key=value;key=value" into lower-case keys and their values, reading OLE DB quoting.
// Reports only keys, never values, since one of them is the password.
QHash<QString, QString> splitPairs(const QString& text) {
    QHash<QString, QString> pairs;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        // The key is whatever stands before the next "=", so a single ";" at the end of the string
        // is harmless: pos has then reached n and the loop is over.
        const qsizetype eq = text.indexOf(QLatin1Char('='), pos);
        if (eq < 0)
            malformed(QStringLiteral("a part without \"=\""));
        const QString key = text.mid(pos, eq - pos).trimmed().toLower();
        if (key.isEmpty())
            malformed(QStringLiteral("a part without a name"));
        // Keys are compared after lower-casing, so "Password" and "PASSWORD" count as the same
        // part given twice.
        if (pairs.contains(key))
            malformed(QStringLiteral("\"%1\" given twice").arg(key));
        pos = eq + 1;
        QString value;
        if (pos < n && (text.at(pos) == QLatin1Char('"') || text.at(pos) == QLatin1Char('\''))) {
            const QChar quote = text.at(pos);
            ++pos;
            bool closed = false;
            while (pos < n) {
                if (text.at(pos) == quote) {
                    // Two quotes in a row stand for one and do not end the value: "a""b" reads as
                    // a"b. Only the kind that opened the value is special; the other is copied as
                    // it is.
                    if (pos + 1 < n && text.at(pos + 1) == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value += text.at(pos++);
            }
            if (!closed)
                malformed(QStringLiteral("the value of \"%1\" has no closing quote").arg(key));
            if (pos < n && text.at(pos) != QLatin1Char(';'))
                malformed(QStringLiteral("text after the quoted value of \"%1\"").arg(key));
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), pos);
            // An unquoted value is kept untrimmed.
            value = text.mid(pos, (end < 0 ? n : end) - pos);
            pos = end < 0 ? n : end;
        }
        pairs.insert(key, value);
        // After the last pair this moves pos to n + 1, which ends the loop just as n does.
        ++pos; // the ';'
    }
    return pairs;
}

// Where this computer's embedded store lives; made by defaultStoreFolder() on first use.
QString defaultStorePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/StaffRating");
}

bool isLocalName(const QString& address) {
    // The whole address must match, so an empty one is local, but "localhost:5433" is not and
    // leads to a PostgreSQL server on this computer.
    static const QStringList names{QString(), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("localhost"), QStringLiteral("(local)"),
                                   QStringLiteral(".")};
    return names.contains(address, Qt::CaseInsensitive);
}

int portNumber(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt accepts a leading "+", hence the extra test; front() is reached only when the
    // conversion succeeded, so text is not empty then.
    if (!ok || port < 1 || port > 65535 || text.front() == QLatin1Char('+'))
        malformed(QStringLiteral("the server address has an invalid port"));
    return port;
}

// The server address read as host and port: "host", "host:port", "host,port" (SQL Server's
// form), "[v6address]:port" or a bare IPv6 address.
void readHostAndPort(const QString& address, ConnectionTarget& target) {
    QString host = address;
    QString port;
    if (address.startsWith(QLatin1Char('['))) {
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            malformed(QStringLiteral("the server address has an unclosed \"[\""));
        // For "[::1]:5433" close is 4, so the host is "::1" and the rest ":5433".
        host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')) && !rest.startsWith(QLatin1Char(',')))
                malformed(QStringLiteral("the server address has text after \"]\""));
            port = rest.mid(1);
        }
    } else if (const qsizetype comma = address.lastIndexOf(QLatin1Char(',')); comma >= 0) {
        // The comma is looked for before the colon, so "::1,5433" gives host "::1" and port 5433.
        host = address.left(comma);
        port = address.mid(comma + 1);
    } else if (address.count(QLatin1Char(':')) == 1) {
        // Exactly one colon separates a port; a bare IPv6 address has at least two and stays whole
        // as the host.
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        host = address.left(colon);
        port = address.mid(colon + 1);
    }
    if (host.isEmpty())
        malformed(QStringLiteral("the server address has no host"));
    target.host = host;
    // A null port means none was given, and PostgreSQL's usual 5432 applies. "host:" leaves an
    // empty but not null port, which portNumber refuses.
    target.port = port.isNull() ? 5432 : portNumber(port);
}

} // namespace

QString ServerConnStr(const QString& serverIP, const QString& loginUser,
                      const QString& loginPassword) {
    return build(serverIP, loginUser, loginPassword, false);
}

QString DbConnStr(const QString& serverIP, const QString& loginUser, const QString& loginPassword) {
    return build(serverIP, loginUser, loginPassword, true);
}

ConnectionTarget parseConnStr(const QString& connStr) {
    QHash<QString, QString> pairs = splitPairs(connStr);
    if (pairs.value(QStringLiteral("provider")).compare(kProvider, Qt::CaseInsensitive) != 0)
        malformed(QStringLiteral("the provider is not SQLOLEDB.1"));
    // Only a missing Data Source is refused; an empty one is valid and means this computer.
    if (!pairs.contains(QStringLiteral("data source")))
        malformed(QStringLiteral("no Data Source"));

    ConnectionTarget target;
    // Each known key is removed as it is read, so that what remains further down is unknown. A new
    // key has to be taken out here too, or every string holding it is refused.
    target.password = pairs.take(QStringLiteral("password"));
    target.user = pairs.take(QStringLiteral("user id"));
    const QString database = pairs.take(QStringLiteral("initial catalog"));
    if (!database.isEmpty() && database.compare(kDatabase, Qt::CaseInsensitive) != 0)
        malformed(QStringLiteral("the only database is score"));
    // Stored in one spelling whatever the case in the string, since the connection pool compares
    // database names exactly. It stays empty for a string from ServerConnStr.
    target.database = database.isEmpty() ? QString() : kDatabase;
    const QString address = pairs.take(QStringLiteral("data source"));
    pairs.remove(QStringLiteral("provider"));
    pairs.remove(QStringLiteral("persist security info"));
    if (!pairs.isEmpty())
        malformed(QStringLiteral("unknown part \"%1\"").arg(pairs.keys().constFirst()));

    if (isLocalName(address)) {
        // This computer's store: an installed program's is shared by the computer's accounts and
        // made by the installation; otherwise it is the user's own, made on first use.
        target.engine = EngineKind::Embedded;
        const bool shared = Installation::runsInstalled();
        target.storeFolder = shared ? Installation::places().sharedStoreFolder : defaultStorePath();
        target.defaultStore = !shared;
    } else if (address.startsWith(QLatin1Char('/'))) {
        target.engine = EngineKind::Embedded;
        // Cleaned so that "/srv/store/" and "/srv/store" give the same folder text, by which the
        // pool tells servers apart.
        target.storeFolder = QDir::cleanPath(address);
    } else {
        target.engine = EngineKind::PostgreSql;
        readHostAndPort(address, target);
    }
    return target;
}

QString defaultStoreFolder() {
    const QString folder = defaultStorePath();
    if (!QFileInfo::exists(folder)) {
        // Made private from the start: the folder's permissions are the store's access control.
        QDir().mkpath(QFileInfo(folder).path());
        // The parent is made first because mkdir creates only the last level; only that level gets
        // the owner-only permissions. A folder that already exists keeps its own.
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder;
}

QString embeddedScoreFile(const QString& storeFolder) {
    return storeFolder + QStringLiteral("/score.db");
}
