#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one reading of a statement's text that the query object and the PostgreSQL wire share: where
// its placeholders are and which names it uses, outside string literals, quoted names, comments
// and dollar-quoted bodies. Internal to the shared library.
namespace SqlText {

// A ":name" placeholder: where it starts and ends in the text, and the name with its colon.
struct Placeholder {
    qsizetype start = 0;
    qsizetype end = 0;
    QString name;
};

// The placeholders of `text` in the order they appear. PostgreSQL's "::" cast is none.
QList<Placeholder> placeholders(const QString& text);

// The names (of tables, columns, functions, key words) and the stars the statement is written
// with, in lower case, in the order they appear.
QStringList words(const QString& text);

} // namespace SqlText
