// libpq, loaded when a statement first needs it rather than when the program starts. The programs
// do not link libpq: a kiosk on the embedded store never loads it (nor the TLS, Kerberos and LDAP
// libraries it brings), and on PostgreSQL Qt's driver has loaded it already with the connection.
//
// The libpq functions PostgresWire calls are defined here under libpq's own names, hidden from
// every other library of the process (Qt's driver keeps calling libpq itself), and each forwards
// to the function of that name in libpq, looked up on its first call. The library is the one
// Qt's driver uses (the same soname, so the same copy in the process): the connections it opened
// are libpq's own.

#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

#include "Errors.h"

#include <dlfcn.h>

namespace {

// libpq's soname since PostgreSQL 8.2.
constexpr const char* LibpqFile = "libpq.so.5";

void* libpq() {
    static void* const library = ::dlopen(LibpqFile, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// The function `name` of libpq, of the type of our forwarder `Function`.
template <typename Function> Function libpqFunction(const char* name) {
    void* library = libpq();
    void* function = library != nullptr ? ::dlsym(library, name) : nullptr;
    if (function == nullptr) {
        const char* reason = ::dlerror();
        throw DatabaseError(
            QStringLiteral("The PostgreSQL client library %1 cannot be loaded: %2")
                .arg(QLatin1String(LibpqFile), QString::fromLocal8Bit(reason ? reason : name)));
    }
    return reinterpret_cast<Function>(function);
}

} // namespace

// The forwarder's body: `name` looked up once, then called with the forwarder's arguments.
#define FORWARD_TO_LIBPQ(name, ...)                                                                \
    static const auto function = libpqFunction<decltype(&::name)>(#name);                          \
    return function(__VA_ARGS__)

extern "C" {

ConnStatusType PQstatus(const PGconn* conn) {
    FORWARD_TO_LIBPQ(PQstatus, conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    FORWARD_TO_LIBPQ(PQtransactionStatus, conn);
}
char* PQerrorMessage(const PGconn* conn) {
    FORWARD_TO_LIBPQ(PQerrorMessage, conn);
}
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
    FORWARD_TO_LIBPQ(PQexecParams, conn, command, nParams, paramTypes, paramValues, paramLengths,
                     paramFormats, resultFormat);
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
    FORWARD_TO_LIBPQ(PQprepare, conn, stmtName, query, nParams, paramTypes);
}
PGresult* PQdescribePrepared(PGconn* conn, const char* stmt) {
    FORWARD_TO_LIBPQ(PQdescribePrepared, conn, stmt);
}
int PQsendPrepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                  const Oid* paramTypes) {
    FORWARD_TO_LIBPQ(PQsendPrepare, conn, stmtName, query, nParams, paramTypes);
}
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths,
                      const int* paramFormats, int resultFormat) {
    FORWARD_TO_LIBPQ(PQsendQueryParams, conn, command, nParams, paramTypes, paramValues,
                     paramLengths, paramFormats, resultFormat);
}
int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams,
                        const char* const* paramValues, const int* paramLengths,
                        const int* paramFormats, int resultFormat) {
    FORWARD_TO_LIBPQ(PQsendQueryPrepared, conn, stmtName, nParams, paramValues, paramLengths,
                     paramFormats, resultFormat);
}
PGresult* PQgetResult(PGconn* conn) {
    FORWARD_TO_LIBPQ(PQgetResult, conn);
}
int PQenterPipelineMode(PGconn* conn) {
    FORWARD_TO_LIBPQ(PQenterPipelineMode, conn);
}
int PQexitPipelineMode(PGconn* conn) {
    FORWARD_TO_LIBPQ(PQexitPipelineMode, conn);
}
int PQpipelineSync(PGconn* conn) {
    FORWARD_TO_LIBPQ(PQpipelineSync, conn);
}
ExecStatusType PQresultStatus(const PGresult* res) {
    FORWARD_TO_LIBPQ(PQresultStatus, res);
}
char* PQresultErrorMessage(const PGresult* res) {
    FORWARD_TO_LIBPQ(PQresultErrorMessage, res);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    FORWARD_TO_LIBPQ(PQresultErrorField, res, fieldcode);
}
int PQntuples(const PGresult* res) {
    FORWARD_TO_LIBPQ(PQntuples, res);
}
int PQnfields(const PGresult* res) {
    FORWARD_TO_LIBPQ(PQnfields, res);
}
char* PQfname(const PGresult* res, int field_num) {
    FORWARD_TO_LIBPQ(PQfname, res, field_num);
}
Oid PQftype(const PGresult* res, int field_num) {
    FORWARD_TO_LIBPQ(PQftype, res, field_num);
}
char* PQcmdTuples(PGresult* res) {
    FORWARD_TO_LIBPQ(PQcmdTuples, res);
}
char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    FORWARD_TO_LIBPQ(PQgetvalue, res, tup_num, field_num);
}
int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    FORWARD_TO_LIBPQ(PQgetlength, res, tup_num, field_num);
}
int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    FORWARD_TO_LIBPQ(PQgetisnull, res, tup_num, field_num);
}
void PQclear(PGresult* res) {
    FORWARD_TO_LIBPQ(PQclear, res);
}

} // extern "C"
