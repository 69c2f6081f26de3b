#include "ConnectionPool.h"

#include "Engines.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

struct IdleConnection {
    QString name;
    QString key;
    QString server;
    QString database;
    QString fileIdentity;
    std::shared_ptr<PreparedStatements> statements;
    QThread* thread = nullptr;
    QElapsedTimer idleSince;
};

// The statements prepared on a connection are kept to a number that a program's fixed statements
// never reach; past it they start afresh.
constexpr int PreparedLimit = 200;

// Closes a connection for good, its prepared statements first: a connection is removed only
// when nothing uses it any more.
void closeConnection(const QString& name, std::shared_ptr<PreparedStatements>& statements) {
    statements.reset();
    Engines::remove(name);
}

struct Pool {
    QMutex mutex;
    QList<IdleConnection> idle; // most recently returned last
    int opened = 0;
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds checkAfter{1000};
    bool cleanupRegistered = false;
    QPointer<QTimer> sweeper; // made on first use, owned by the application object
};

Pool& pool() {
    // Never destroyed: the connections are closed when the application object goes (below),
    // while the database drivers are still there.
    static Pool* instance = new Pool;
    return *instance;
}

QString serverOf(const ConnectionTarget& target) {
    if (target.engine == EngineKind::Embedded)
        return QStringLiteral("embedded:") + target.storeFolder;
    return QStringLiteral("postgres:%1:%2").arg(target.host).arg(target.port);
}

// Takes out of the pool, under its lock, this thread's idle connections that `pick` chooses.
template <typename Pick> QList<IdleConnection> takeIdle(Pick pick) {
    Pool& p = pool();
    QMutexLocker lock(&p.mutex);
    QList<IdleConnection> taken;
    for (auto it = p.idle.begin(); it != p.idle.end();) {
        if (it->thread == QThread::currentThread() && pick(*it)) {
            taken << std::move(*it);
            it = p.idle.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void closeConnections(QList<IdleConnection> connections) {
    for (IdleConnection& connection : connections)
        closeConnection(connection.name, connection.statements);
}

void closeExpired() {
    const auto timeout = pool().idleTimeout.count();
    closeConnections(
        takeIdle([timeout](const IdleConnection& c) { return c.idleSince.elapsed() >= timeout; }));
}

// Closes expired connections a little after they expire, also when no further statement runs.
// Only the application's own thread has the event loop that runs the timer.
void scheduleSweep() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    Pool& p = pool();
    if (!p.sweeper) {
        p.sweeper = new QTimer(app);
        p.sweeper->setSingleShot(true);
        QObject::connect(p.sweeper, &QTimer::timeout, [] {
            closeExpired();
            if (ConnectionPool::idleCount() > 0)
                scheduleSweep();
        });
    }
    const auto due = std::chrono::milliseconds(p.idleTimeout.count() + 100);
    if (!p.sweeper->isActive() || p.sweeper->remainingTimeAsDuration() > due)
        p.sweeper->start(due);
}

void registerCleanup() {
    Pool& p = pool();
    QMutexLocker lock(&p.mutex);
    if (p.cleanupRegistered || !QCoreApplication::instance())
        return;
    p.cleanupRegistered = true;
    qAddPostRoutine([] {
        ConnectionPool::closeAll();
        QMutexLocker lock(&pool().mutex);
        pool().cleanupRegistered = false;
    });
}

// A thread other than the application's closes its idle connections when it ends: nobody else
// may use them, and they would otherwise stay open until the program ends. (The application's
// own thread closes them when the application object goes: registerCleanup.)
void closeWhenThreadEnds() {
    thread_local bool registered = false;
    if (registered)
        return;
    registered = true;
    QThread* thread = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && thread == app->thread())
        return;
    QObject::connect(
        thread, &QThread::finished, thread, [] { ConnectionPool::closeAll(); },
        Qt::DirectConnection);
}

// Whether an idle connection can take a statement. A PostgreSQL connection idle for a while may
// have lost its server (a restart): a trivial statement, which changes nothing, finds out.
// An embedded connection must still have the very file that is score now.
bool stillUsable(const IdleConnection& connection, const ConnectionTarget& target) {
    if (target.engine == EngineKind::Embedded)
        return connection.fileIdentity == Engines::fileIdentity(target);
    if (connection.idleSince.elapsed() < pool().checkAfter.count())
        return true;
    QSqlQuery probe(QSqlDatabase::database(connection.name, false));
    return probe.exec(QStringLiteral("select 1"));
}

} // namespace

PooledConnection::PooledConnection(QSqlDatabase db, QString key, QString server, QString database,
                                   QString fileIdentity,
                                   std::shared_ptr<PreparedStatements> statements)
    : db_(std::move(db)), key_(std::move(key)), server_(std::move(server)),
      database_(std::move(database)), fileIdentity_(std::move(fileIdentity)),
      statements_(std::move(statements)) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : db_(std::exchange(other.db_, QSqlDatabase())), key_(std::move(other.key_)),
      server_(std::move(other.server_)), database_(std::move(other.database_)),
      fileIdentity_(std::move(other.fileIdentity_)), statements_(std::move(other.statements_)) {}

PooledConnection::~PooledConnection() {
    discard();
}

QSqlQuery& PooledConnection::prepared(const QString& text, const QString& key) {
    const QString name = text + QChar(0) + key;
    if (const auto known = statements_->constFind(name); known != statements_->constEnd())
        return **known;
    if (statements_->size() >= PreparedLimit)
        statements_->clear();
    auto query = std::make_shared<QSqlQuery>(db_);
    query->setForwardOnly(true);
    if (!query->prepare(text))
        throw DatabaseError(Engines::errorText(query->lastError()));
    statements_->insert(name, query);
    return *query;
}

void PooledConnection::release() {
    if (!db_.isValid())
        return;
    IdleConnection idle{
        db_.connectionName(),     key_, server_, database_, fileIdentity_, std::move(statements_),
        QThread::currentThread(), {}};
    idle.idleSince.start();
    db_ = QSqlDatabase();
    {
        QMutexLocker lock(&pool().mutex);
        pool().idle << idle;
    }
    scheduleSweep();
}

void PooledConnection::discard() {
    if (!db_.isValid())
        return;
    const QString name = db_.connectionName();
    db_ = QSqlDatabase();
    closeConnection(name, statements_);
}

namespace ConnectionPool {

PooledConnection acquire(const QString& connStr, const ConnectionTarget& target) {
    registerCleanup();
    closeWhenThreadEnds();
    closeExpired();
    const QString key = connStr + QChar(0) + target.database;
    const QString server = serverOf(target);

    // The most recently returned connection first, so that few stay warm.
    for (;;) {
        IdleConnection candidate;
        {
            Pool& p = pool();
            QMutexLocker lock(&p.mutex);
            for (qsizetype i = p.idle.size() - 1; i >= 0; --i) {
                if (p.idle[i].key == key && p.idle[i].thread == QThread::currentThread()) {
                    candidate = p.idle.takeAt(i);
                    break;
                }
            }
        }
        if (candidate.name.isEmpty())
            break;
        if (stillUsable(candidate, target))
            return PooledConnection(QSqlDatabase::database(candidate.name, false), key, server,
                                    target.database, candidate.fileIdentity,
                                    std::move(candidate.statements));
        closeConnection(candidate.name, candidate.statements);
    }

    QString name;
    {
        QMutexLocker lock(&pool().mutex);
        name = QStringLiteral("rating-connection-%1").arg(++pool().opened);
    }
    QSqlDatabase db = Engines::open(target, name);
    return PooledConnection(std::move(db), key, server, target.database,
                            Engines::fileIdentity(target), std::make_shared<PreparedStatements>());
}

void closeConnectionsTo(const ConnectionTarget& target) {
    const QString server = serverOf(target);
    const QString database = target.database;
    closeConnections(takeIdle(
        [&](const IdleConnection& c) { return c.server == server && c.database == database; }));
}

void closeAll() {
    closeConnections(takeIdle([](const IdleConnection&) { return true; }));
}

int idleCount() {
    Pool& p = pool();
    QMutexLocker lock(&p.mutex);
    return int(std::count_if(p.idle.cbegin(), p.idle.cend(), [](const IdleConnection& c) {
        return c.thread == QThread::currentThread();
    }));
}

void setIdleTimeout(std::chrono::milliseconds timeout) {
    {
        QMutexLocker lock(&pool().mutex);
        pool().idleTimeout = timeout;
    }
    if (idleCount() > 0)
        scheduleSweep();
}

void setCheckAfter(std::chrono::milliseconds idle) {
    QMutexLocker lock(&pool().mutex);
    pool().checkAfter = idle;
}

} // namespace ConnectionPool
