#include "Engines.h"

#include "Errors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Engines {
namespace {

// How long a statement on the embedded store waits for another program's write to finish.
constexpr int kBusyTimeoutMs = 10000;
// The page cache of an embedded connection, at most (SQLite takes the memory only as it reads
// pages). The start of each staff photo lies in the staff member's row, so a list of the staff
// reads one page of the file per member; the default 2 MB cannot hold the pages of a few hundred
// members, and every reload would read them all again.
constexpr int kPageCacheKiB = 16384;
// How long a PostgreSQL connection attempt may take before the operator is told it failed.
constexpr int kConnectTimeoutSeconds = 15;

const QString kPasswordMask = QStringLiteral("********");

// A driver's message may quote the connection options it was given (libpq's "password=..."; the
// OLE DB form's "Password=...;"): the password is masked where it stands as the password, and
// nothing else of the message is touched.
QString withoutPassword(QString text) {
    static const QRegularExpression passwordOption(
        QStringLiteral(R"((\bpassword\s*=\s*)('(?:[^'\\]|\\.)*'|"(?:[^"]|"")*"|[^\s;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(passwordOption, QStringLiteral("\\1") + kPasswordMask);
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder of an embedded store: this computer's own is made on first use; any other must
// exist, so that a mistyped path is reported like a server that cannot be reached.
void requireStoreFolder(const ConnectionTarget& target) {
    if (target.defaultStore)
        defaultStoreFolder();
    if (!QFileInfo(target.storeFolder).isDir())
        throw DatabaseError(
            QStringLiteral("The database store \"%1\" does not exist or cannot be reached.")
                .arg(target.storeFolder));
}

void requireScoreFile(const ConnectionTarget& target) {
    if (!QFileInfo::exists(embeddedScoreFile(target.storeFolder)))
        throw DatabaseError(QStringLiteral("Cannot open database \"score\" requested by the "
                                           "login. The database does not exist."));
}

QSqlDatabase addConnection(const QString& driver, const QString& connectionName) {
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("The database driver %1 is not installed.").arg(driver));
    return QSqlDatabase::addDatabase(driver, connectionName);
}

// Opens `db`, or removes it and throws the reason.
void openOrThrow(QSqlDatabase& db) {
    if (db.open())
        return;
    const QString text = errorText(db.lastError());
    const QString name = db.connectionName();
    db = QSqlDatabase();
    remove(name);
    throw DatabaseError(text);
}

// SQLite's sqlite3_file_control, from the SQLite library Qt's driver loaded. The programs do not
// link SQLite themselves, so that a kiosk on PostgreSQL never loads it; a connection of Qt's
// driver exists only once the driver has loaded it. Null when the driver carries a copy of SQLite
// of its own (no system library loaded): its connections are not this library's to touch.
using FileControl = int (*)(sqlite3*, const char*, int, void*);
FileControl sqliteFileControl() {
    static const FileControl function = [] {
        void* library = ::dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr
                   ? reinterpret_cast<FileControl>(::dlsym(library, "sqlite3_file_control"))
                   : nullptr;
    }();
    return function;
}

// The write-ahead log and its index stay beside the database when the last connection closes.
// A user who may only read the store (the statistics of another account's store) can open a
// store in write-ahead mode only while they exist, since making them is a write.
void keepLogFiles(QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    const FileControl fileControl = sqliteFileControl();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || fileControl == nullptr)
        return;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    int persist = 1;
    fileControl(connection, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

// Write-ahead logging lets the administration program, the kiosk and the statistics program read
// while one of them writes. The mode is kept in the database file: it is set when the store is
// made, and here only on a store that is not in it yet (one made by hand or by an earlier
// version). Switching is a write, so a user who may only read such a store reads it as it is.
void useWriteAheadLog(QSqlDatabase& db) {
    QSqlQuery mode(db);
    if (mode.exec(QStringLiteral("pragma journal_mode")) && mode.next() &&
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        return;
    mode.exec(QStringLiteral("pragma journal_mode=wal"));
}

QSqlDatabase openEmbedded(const ConnectionTarget& target, const QString& connectionName) {
    requireStoreFolder(target);
    QSqlDatabase db = addConnection(QStringLiteral("QSQLITE"), connectionName);
    if (target.database.isEmpty()) {
        // The server level has no database of its own: the probe, create and drop work on the
        // store's files, and statements naming score.dbo. go to score itself.
        db.setDatabaseName(QStringLiteral(":memory:"));
        openOrThrow(db);
        return db;
    }
    requireScoreFile(target);
    // mode=rw: a file dropped since the check above is reported, never made afresh.
    db.setDatabaseName(
        QUrl::fromLocalFile(embeddedScoreFile(target.storeFolder)).toString(QUrl::FullyEncoded) +
        QStringLiteral("?mode=rw"));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    openOrThrow(db);
    keepLogFiles(db);
    QString failure;
    {
        QSqlQuery setUp(db);
        if (!setUp.exec(QStringLiteral("pragma cache_size=-%1").arg(kPageCacheKiB)))
            failure = errorText(setUp.lastError());
    }
    if (failure.isEmpty())
        useWriteAheadLog(db);
    if (!failure.isEmpty()) {
        db = QSqlDatabase();
        remove(connectionName);
        throw DatabaseError(failure);
    }
    return db;
}

// What every session needs, set by the program itself, since a login may change its own defaults
// (ALTER ROLE ... SET). From the session's start, with the connection: no time limit but those a
// statement sets for itself (the first statements too), transactions that may write, and tables
// found in public.
const QString SessionOptions =
    QStringLiteral("-c client_min_messages=warning -c statement_timeout=0 -c lock_timeout=0 "
                   "-c idle_in_transaction_session_timeout=0 "
                   "-c default_transaction_read_only=off -c search_path=public");
// Then, once connected: transactions that read committed data unless a batch says otherwise,
// times written and read as ISO text, and the database server's own time zone, so that a
// rating's time, its day and "today" are the server's whatever the login's zone: the zone the
// database score is given (ALTER DATABASE score SET timezone), else the one the server runs in
// (log_timezone, which only the server's configuration sets).
const QString SessionSettings = QStringLiteral(
    "select set_config('default_transaction_isolation', 'read committed', false), "
    "set_config('DateStyle', 'ISO, MDY', false), set_config('IntervalStyle', 'postgres', false), "
    "set_config('TimeZone', coalesce((select substr(setting, 10) from pg_db_role_setting as s, "
    "unnest(s.setconfig) as setting where s.setrole = 0 and s.setdatabase = "
    "(select oid from pg_database where datname = current_database()) "
    "and lower(setting) like 'timezone=%' limit 1), current_setting('log_timezone')), false)");

QSqlDatabase openPostgres(const ConnectionTarget& target, const QString& connectionName) {
    QSqlDatabase db = addConnection(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.database.isEmpty() ? QStringLiteral("postgres") : target.database);
    db.setUserName(target.user);
    db.setPassword(target.password);
    // Notices ("already exists, skipping") are of no use to anyone watching the programs.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;options='%2'")
                             .arg(kConnectTimeoutSeconds)
                             .arg(SessionOptions));
    openOrThrow(db);
    QString failure;
    {
        QSqlQuery settings(db);
        if (!settings.exec(SessionSettings))
            failure = errorText(settings.lastError());
    }
    if (!failure.isEmpty()) {
        db = QSqlDatabase();
        remove(connectionName);
        throw DatabaseError(failure);
    }
    return db;
}

void removeIfPresent(const QString& path) {
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT)
        throw DatabaseError(
            QStringLiteral("Cannot remove \"%1\": %2").arg(path, systemError(errno)));
}

// The files SQLite keeps beside a database: write-ahead log, its index, the rollback journal.
void removeCompanionFiles(const QString& file) {
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        removeIfPresent(file + QLatin1String(suffix));
}

// A store in a folder its group may write to (the computer's shared store, whose folder is the
// group's) is the group's as well; any other is its owner's alone.
mode_t storeFileMode(const QString& folder) {
    struct stat info {};
    const bool shared =
        ::stat(nativePath(folder).constData(), &info) == 0 && (info.st_mode & S_IWGRP) != 0;
    return shared ? (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) : (S_IRUSR | S_IWUSR);
}

// A new store is made in write-ahead mode, so that no later connection has to write to switch
// it. Should this fail, the first connection that may write switches it.
void startInWriteAheadMode(const QString& file) {
    static int made = 0;
    const QString name = QStringLiteral("rating-new-store-%1").arg(++made);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            keepLogFiles(db);
            useWriteAheadLog(db);
        }
    }
    remove(name);
}

} // namespace

QSqlDatabase open(const ConnectionTarget& target, const QString& connectionName) {
    if (target.engine == EngineKind::Embedded)
        return openEmbedded(target, connectionName);
    return openPostgres(target, connectionName);
}

void remove(const QString& connectionName) {
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QString errorText(const QSqlError& error) {
    // The server's first line says what went wrong; PostgreSQL's further lines quote the
    // statement ("LINE 1: PREPARE ...") and mean nothing to the person at the window.
    QString text = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("The database refused the statement.");
    return withoutPassword(text);
}

QString fileIdentity(const ConnectionTarget& target) {
    if (target.engine != EngineKind::Embedded || target.database.isEmpty())
        return {};
    struct stat info {};
    if (::stat(nativePath(embeddedScoreFile(target.storeFolder)).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(info.st_dev).arg(info.st_ino);
}

bool embeddedScoreExists(const ConnectionTarget& server) {
    requireStoreFolder(server);
    return QFileInfo::exists(embeddedScoreFile(server.storeFolder));
}

void createEmbeddedScore(const ConnectionTarget& server) {
    requireStoreFolder(server);
    const QString file = embeddedScoreFile(server.storeFolder);
    // O_EXCL: of two programs creating score at once, exactly one succeeds.
    const mode_t mode = storeFileMode(server.storeFolder);
    const int fd =
        ::open(nativePath(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            throw DatabaseError(QStringLiteral(
                "Database 'score' already exists. Choose a different database name."));
        throw DatabaseError(
            QStringLiteral("Cannot create database 'score': %1").arg(systemError(errno)));
    }
    // Exactly that mode, whatever the umask; SQLite gives its files beside it the same.
    const int made = ::fchmod(fd, mode);
    const int error = errno;
    ::close(fd);
    if (made != 0) {
        ::unlink(nativePath(file).constData());
        throw DatabaseError(
            QStringLiteral("Cannot create database 'score': %1").arg(systemError(error)));
    }
    // A log left by a database of the same name must never be replayed into the new one.
    removeCompanionFiles(file);
    startInWriteAheadMode(file);
}

void dropEmbeddedScore(const ConnectionTarget& server) {
    requireStoreFolder(server);
    const QString file = embeddedScoreFile(server.storeFolder);
    if (::unlink(nativePath(file).constData()) != 0) {
        if (errno == ENOENT)
            throw DatabaseError(QStringLiteral("Cannot drop the database 'score', because it "
                                               "does not exist or you do not have permission."));
        throw DatabaseError(
            QStringLiteral("Cannot drop the database 'score': %1").arg(systemError(errno)));
    }
    removeCompanionFiles(file);
}

} // namespace Engines
