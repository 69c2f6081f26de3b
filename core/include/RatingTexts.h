#pragma once

#include <QString>

// Texts of a rating that more than one program knows.
namespace RatingTexts {

// The comment the kiosk offers in its box. A customer who leaves the box unchanged submits it as
// one line with its line break (on the kiosk's platform "\r\n"); the statistics recognise it
// whatever line break and spaces surround it.
inline const QString DefaultComment = QStringLiteral("该同志是个好同志");

// Whether the stored comment `memo` is the kiosk's default comment left unchanged.
inline bool isDefaultComment(const QString& memo) {
    return memo.trimmed() == DefaultComment;
}

} // namespace RatingTexts
