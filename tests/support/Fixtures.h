#pragma once

#include "DbBackends.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// Rows the tests store directly, as the administration program and the kiosk would have stored
// them. Each throws DatabaseError on failure, which ends the running test.

// A photo column left NULL.
inline const QVariant NoPhoto = QVariant(QMetaType::fromType<QByteArray>());

// A staff member of job `jobNumber`; the sex code "0" is 男.
void addStaff(const DbBackend& db, const QString& number, const QString& name,
              const QString& jobNumber, const QString& sex = QStringLiteral("0"),
              const QVariant& photo = NoPhoto);

struct Rating {
    QString wkNum;
    QString jobNum = QStringLiteral("001");
    double score = 4;
    QString clientIp = QStringLiteral("10.0.0.7");
    QVariant memo = QStringLiteral(""); // a null QVariant stores NULL
    std::optional<QDateTime> time = {}; // none: the server's current time, as the kiosk stores it
};

void addRating(const DbBackend& db, const Rating& rating);

// Every rating of `wkNum` set aside and its case taken up, as a manager does it: a row of each in
// the follow-up's tables (FollowUp.h) and lines in its trail.
void followUpRatingsOf(const DbBackend& db, const QString& wkNum);
