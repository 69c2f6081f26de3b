#pragma once

#include <QString>

// The two connection-string forms the programs build from server address, login and password,
// and the parser that reads them back. A value holding ';', a quote, or leading or trailing blanks
// is quoted as OLE DB quotes values, so it can never split the string; every other value is
// written exactly as typed.
QString ServerConnStr(const QString& serverIP, const QString& loginUser,
                      const QString& loginPassword);
QString DbConnStr(const QString& serverIP, const QString& loginUser, const QString& loginPassword);

enum class EngineKind { Embedded, PostgreSql };

// Where a connection string leads. The server address chooses the engine: the loopback names
// without a port and absolute folders are the embedded store; anything else a PostgreSQL server.
struct ConnectionTarget {
    EngineKind engine = EngineKind::Embedded;
    QString storeFolder;       // embedded store only
    bool defaultStore = false; // embedded store only: the user's own, made on first use
    QString host;              // PostgreSQL only
    int port = 5432;           // PostgreSQL only
    QString database;          // empty for the server level, "score" for the database
    QString user;
    QString password;
};

// Throws DatabaseError on a string that is not of the two forms.
ConnectionTarget parseConnStr(const QString& connStr);

// The folder of this computer's embedded store (made with mode 0700 on first use).
QString defaultStoreFolder();

// The file that is the database score in an embedded store's folder.
QString embeddedScoreFile(const QString& storeFolder);
