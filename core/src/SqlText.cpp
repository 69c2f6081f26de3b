#include "SqlText.h"

namespace SqlText {
namespace {

bool nameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool namePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Where the literal, quoted name or comment that starts at `at` ends (the index after it), or
// `at` itself when none starts there.
qsizetype skipQuoted(const QString& text, qsizetype at) {
    const qsizetype size = text.size();
    const QChar c = text.at(at);
    const auto endOf = [&](QChar quote, bool backslashes) -> qsizetype {
        for (qsizetype i = at + 1; i < size; ++i) {
            if (backslashes && text.at(i) == QLatin1Char('\\')) {
                ++i;
            } else if (text.at(i) == quote) {
                // A doubled quote stands for itself.
                if (i + 1 < size && text.at(i + 1) == quote)
                    ++i;
                else
                    return i + 1;
            }
        }
        return size;
    };
    if (c == QLatin1Char('\'')) {
        const bool escapes =
            at > 0 && (text.at(at - 1) == QLatin1Char('E') || text.at(at - 1) == QLatin1Char('e'));
        return endOf(c, escapes);
    }
    if (c == QLatin1Char('"'))
        return endOf(c, false);
    // Looked at for every character of a statement on every run: no copy of the text is made.
    const QChar next = at + 1 < size ? text.at(at + 1) : QChar();
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        return end < 0 ? size : end + 1;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const qsizetype end = text.indexOf(QLatin1String("*/"), at + 2);
        return end < 0 ? size : end + 2;
    }
    if (c == QLatin1Char('$') && (at == 0 || !namePart(text.at(at - 1)))) {
        // A dollar-quoted literal: $tag$ ... $tag$, the tag empty or a name ($1 is a parameter).
        qsizetype i = at + 1;
        if (i < size && nameStart(text.at(i))) {
            while (i < size && namePart(text.at(i)))
                ++i;
        }
        if (i < size && text.at(i) == QLatin1Char('$')) {
            const QString tag = text.mid(at, i - at + 1);
            const qsizetype end = text.indexOf(tag, i + 1);
            return end < 0 ? size : end + tag.size();
        }
    }
    return at;
}

qsizetype nameEnd(const QString& text, qsizetype at) {
    while (at < text.size() && namePart(text.at(at)))
        ++at;
    return at;
}

// Calls `visit(start, end)` for each piece of `text` that is SQL to read: what lies between the
// literals, quoted names and comments.
template <typename Visit> void forEachPlainPart(const QString& text, Visit visit) {
    qsizetype partStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype skipped = skipQuoted(text, i);
        if (skipped > i) {
            visit(partStart, i);
            i = partStart = skipped;
        } else {
            ++i;
        }
    }
    visit(partStart, text.size());
}

} // namespace

QList<Placeholder> placeholders(const QString& text) {
    QList<Placeholder> found;
    forEachPlainPart(text, [&](qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            if (text.at(i) != QLatin1Char(':'))
                continue;
            if (i + 1 < end && text.at(i + 1) == QLatin1Char(':')) {
                ++i; // a cast
                continue;
            }
            if (i + 1 < end && nameStart(text.at(i + 1))) {
                const qsizetype after = std::min(nameEnd(text, i + 1), end);
                found << Placeholder{i, after, text.mid(i, after - i)};
                i = after - 1;
            }
        }
    });
    return found;
}

QStringList words(const QString& text) {
    QStringList found;
    forEachPlainPart(text, [&](qsizetype start, qsizetype end) {
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('*')) {
                found << QStringLiteral("*");
            } else if (nameStart(c) && (i == start || !namePart(text.at(i - 1)))) {
                const qsizetype after = std::min(nameEnd(text, i), end);
                found << text.mid(i, after - i).toLower();
                i = after - 1;
            }
        }
    });
    return found;
}

} // namespace SqlText
