#pragma once

#include "BenchData.h"

#include <QByteArray>

struct pg_conn;

// A plain libpq client on the database score of a PostgreSQL target, sending bytes as binary
// parameters and reading results in binary: the reference the photo figures on PostgreSQL are
// measured against, the wire's own speed.
class LibpqClient {
public:
    explicit LibpqClient(const BenchData::Target& target);
    ~LibpqClient();
    LibpqClient(const LibpqClient&) = delete;
    LibpqClient& operator=(const LibpqClient&) = delete;

    // A statement without parameters.
    void exec(const QByteArray& sql);
    // A statement with $1 a text and $2 bytes.
    void execWithBytes(const QByteArray& sql, const QByteArray& text, const QByteArray& bytes);
    // The column `column` of the first row of a select with $1 a text, read in binary.
    QByteArray selectBytes(const QByteArray& sql, const QByteArray& text, int column);

private:
    pg_conn* connection_ = nullptr;
};
