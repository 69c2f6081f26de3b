/*
 * Puts Qt's own texts, such as standard button labels, into Chinese whatever the system language;
 * if no translation loads, they stay as they were.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QLocale chineseLocale() {
    const QLocale user = QLocale::system();
    // A Chinese system keeps its regional variant; an English one gets Chinese for China.
    return user.language() == QLocale::Chinese ? user : QLocale(QLocale::Chinese, QLocale::China);
}

} // namespace

void installQtTranslations() {
    // Owned by the application, which keeps it in force until it ends.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(chineseLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
