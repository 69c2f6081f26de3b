#include "BareClient.h"

#include "LibpqClient.h"
#include "SqliteClient.h"

BareClient::BareClient(const BenchData::Target& target) {
    if (target.engine == EngineKind::Embedded)
        sqlite_ = std::make_unique<SqliteClient>(embeddedScoreFile(target.serverIP));
    else
        libpq_ = std::make_unique<LibpqClient>(target);
}

BareClient::~BareClient() = default;

BareRows BareClient::select(const QString& sql, const BareValues& values) {
    return sqlite_ ? sqlite_->select(sql, values) : libpq_->select(sql, values);
}

int BareClient::change(const QString& sql, const BareValues& values) {
    return sqlite_ ? sqlite_->execute(sql, values) : libpq_->runTransaction({sql}, values);
}
