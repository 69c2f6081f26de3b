#include "Fonts.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutions() {
    // The windows name the fonts of Chinese Windows. Without these, Qt falls back to DejaVu and
    // takes the Chinese glyphs one by one from wherever it finds them.
    const QString serifCjk = QStringLiteral("Noto Serif CJK SC");
    const QString sansCjk = QStringLiteral("Noto Sans CJK SC");
    QFont::insertSubstitution(QStringLiteral("宋体"), serifCjk);
    QFont::insertSubstitution(QStringLiteral("SimSun"), serifCjk);
    QFont::insertSubstitution(QStringLiteral("黑体"), sansCjk);
    QFont::insertSubstitution(QStringLiteral("SimHei"), sansCjk);
    // Tahoma is the window font; job titles and names in it are Chinese as well.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans"), sansCjk});
}
