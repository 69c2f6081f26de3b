// Fuzz target: the connection strings (ServerConnStr, DbConnStr, parseConnStr).
// The whole input, in UTF-8, is parsed as a connection string: it gives a target or throws
// DatabaseError, nothing else. The input cut at its first three NUL bytes is also
//   address NUL login NUL password NUL port
// and both built forms are parsed back: login and password come back exactly, whatever they
// hold; the database is score in the database form only. The address comes back where it is a
// PostgreSQL host: as given (blanks and all) with port 5432, and with the port after ':' or ','.
#include "ConnStr.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "Installation.h"

#include <QDir>

using namespace fuzz;

namespace {

const QString Score = QStringLiteral("score");

void parseAnyText(const QString& text) {
    ConnectionTarget target;
    try {
        target = parseConnStr(text);
    } catch (const DatabaseError&) {
        return;
    }
    if (target.engine == EngineKind::PostgreSql &&
        (target.host.isEmpty() || target.port < 1 || target.port > 65535))
        fail("a PostgreSQL target has a host and a port from 1 to 65535", shown(text));
    if (!target.database.isEmpty() && target.database != Score)
        fail("the only database is score", shown(text));
}

// Both forms built from these values, parsed back. Returns the targets; none when the address
// itself is refused (DatabaseError, allowed for an address only).
std::optional<ConnectionTarget> roundTrip(const QString& address, const QString& user,
                                          const QString& password) {
    std::optional<ConnectionTarget> result;
    for (const bool withDatabase : {false, true}) {
        const QString connStr = withDatabase ? DbConnStr(address, user, password)
                                             : ServerConnStr(address, user, password);
        ConnectionTarget target;
        try {
            target = parseConnStr(connStr);
        } catch (const DatabaseError& error) {
            // Only the address may be refused: the same login and password with a plain
            // address must parse.
            try {
                parseConnStr(ServerConnStr(QStringLiteral("db.example"), user, password));
            } catch (const DatabaseError&) {
                fail("any login and password make a connection string that parses", error.text());
            }
            return std::nullopt;
        }
        if (target.user != user)
            fail("the login comes back exactly", shown(connStr));
        if (target.password != password)
            fail("the password comes back exactly", shown(connStr));
        if (target.database != (withDatabase ? Score : QString()))
            fail("the database form, and only it, leads to score", shown(connStr));
        if (result && (result->engine != target.engine || result->host != target.host ||
                       result->port != target.port || result->storeFolder != target.storeFolder))
            fail("both forms lead to the same place", shown(connStr));
        result = target;
    }
    return result;
}

bool isLocalName(const QString& address) {
    for (const char* name : {"", "127.0.0.1", "localhost", "(local)", "."}) {
        if (address.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A host as a user types it: no port separators or brackets, not a folder, not a local name.
bool plainHost(const QString& host) {
    return !host.isEmpty() && !host.contains(u':') && !host.contains(u',') &&
           !host.contains(u'[') && !host.startsWith(u'/') && !isLocalName(host);
}

void checkHost(const QString& address, const QString& host, int port, const QString& user,
               const QString& password) {
    const std::optional<ConnectionTarget> target = roundTrip(address, user, password);
    if (!target)
        fail("a plain host, with or without a valid port, is a valid address", shown(address));
    if (target->engine != EngineKind::PostgreSql || target->host != host || target->port != port)
        fail("a PostgreSQL host and port come back exactly", shown(address));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The local names lead to this computer's store, under the data folder: keep it private.
    qputenv("XDG_DATA_HOME", QFile::encodeName(workFolder().path()));
    // A program in a folder of its own, whose local names lead to the user's own store.
    Installation::usePlaces({workFolder().path(), QString(), QString(), QString(), QString()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    parseAnyText(QString::fromUtf8(bytes));

    const QByteArrayList parts = splitAtNul(bytes, 4);
    const QString address = QString::fromUtf8(parts.value(0));
    const QString user = QString::fromUtf8(parts.value(1));
    const QString password = QString::fromUtf8(parts.value(2));

    if (const std::optional<ConnectionTarget> target = roundTrip(address, user, password)) {
        if (isLocalName(address) &&
            (target->engine != EngineKind::Embedded || !target->defaultStore))
            fail("a local name leads to this computer's embedded store", shown(address));
        if (address.startsWith(u'/') && (target->engine != EngineKind::Embedded ||
                                         target->storeFolder != QDir::cleanPath(address)))
            fail("an absolute folder leads to the embedded store in that folder", shown(address));
    }

    if (plainHost(address)) {
        checkHost(address, address, 5432, user, password);
        bool isNumber = false;
        const int port = QString::fromUtf8(parts.value(3)).toInt(&isNumber);
        if (isNumber && port >= 1 && port <= 65535) {
            const QString portText = QString::number(port);
            checkHost(address + u':' + portText, address, port, user, password);
            checkHost(address + u',' + portText, address, port, user, password);
        }
    }
    return 0;
}
