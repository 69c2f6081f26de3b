/*
 * Runs SQL through one of two clients, chosen in the constructor by the target's engine and
 * recognised afterwards by which pointer is set.
 */
#include "BareClient.h"

#include "LibpqClient.h"
#include "SqliteClient.h"

BareClient::BareClient(const BenchData::Target& target) {
    if (target.engine == EngineKind::Embedded)
        sqlite_ = std::make_unique<SqliteClient>(embeddedScoreFile(target.serverIP));
    else
        libpq_ = std::make_unique<LibpqClient>(target);
}

// Defined here, where both client types are complete, because unique_ptr needs the full type to
// delete it.
BareClient::~BareClient() = default;

BareRows BareClient::select(const QString& sql, const BareValues& values) {
    return sqlite_ ? sqlite_->select(sql, values) : libpq_->select(sql, values);
}

int BareClient::change(const QString& sql, const BareValues& values) {
    return sqlite_ ? sqlite_->execute(sql, values) : libpq_->runTransaction({sql}, values);
}

int BareClient::changeAll(const QStringList& statements, const BareValues& values) {
    if (libpq_)
        return libpq_->runTransaction(statements, values);
    // As the programs begin a change of the embedded store: taking the store's writer at once.
    sqlite_->execute(QStringLiteral("begin immediate"), {});
    int changed = 0;
    for (const QString& statement : statements) {
        // A statement gets just the values whose placeholder text it contains, so one list can
        // serve them all: given :num and :name, a statement that mentions only :num runs with one
        // value.
        BareValues named;
        for (const auto& value : values) {
            if (statement.contains(value.first))
                named << value;
        }
        changed += sqlite_->execute(statement, named);
    }
    sqlite_->execute(QStringLiteral("commit"), {});
    return changed;
}
