#include "LibpqClient.h"

#include "BenchRun.h"

#include <libpq-fe.h>
#include <memory>

namespace {

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result checked(PGconn* connection, PGresult* raw, const QByteArray& sql) {
    Result result(raw, PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Bench::fail(
            QStringLiteral("libpq: %1: %2")
                .arg(QString::fromUtf8(sql), QString::fromUtf8(PQerrorMessage(connection))));
    return result;
}

} // namespace

LibpqClient::LibpqClient(const BenchData::Target& target) {
    const QByteArray host = target.serverIP.section(u':', 0, 0).toUtf8();
    const QByteArray port = target.serverIP.section(u':', 1).toUtf8();
    const QByteArray user = target.user.toUtf8();
    const QByteArray password = target.password.toUtf8();
    const char* keywords[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(),     "score",
                            user.constData(), password.constData(), nullptr};
    connection_ = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(connection_) != CONNECTION_OK)
        Bench::fail(QStringLiteral("libpq: cannot connect: %1")
                        .arg(QString::fromUtf8(PQerrorMessage(connection_))));
}

LibpqClient::~LibpqClient() {
    PQfinish(connection_);
}

void LibpqClient::exec(const QByteArray& sql) {
    checked(connection_, PQexec(connection_, sql.constData()), sql);
}

void LibpqClient::execWithBytes(const QByteArray& sql, const QByteArray& text,
                                const QByteArray& bytes) {
    const char* values[] = {text.constData(), bytes.constData()};
    const int lengths[] = {int(text.size()), int(bytes.size())};
    const int formats[] = {0, 1};
    const Oid types[] = {0, 17}; // bytea
    checked(connection_,
            PQexecParams(connection_, sql.constData(), 2, types, values, lengths, formats, 0), sql);
}

QByteArray LibpqClient::selectBytes(const QByteArray& sql, const QByteArray& text, int column) {
    const char* values[] = {text.constData()};
    const int lengths[] = {int(text.size())};
    const int formats[] = {0};
    const Result result = checked(
        connection_,
        PQexecParams(connection_, sql.constData(), 1, nullptr, values, lengths, formats, 1), sql);
    Bench::require(PQntuples(result.get()) == 1, QStringLiteral("libpq: no row"));
    return QByteArray(PQgetvalue(result.get(), 0, column), PQgetlength(result.get(), 0, column));
}
