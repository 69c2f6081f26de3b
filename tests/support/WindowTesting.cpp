/*
 * Sends mouse clicks to a list and saves window pictures on request. Failed checks here throw, so
 * they end the calling test function and not just the helper.
 */
#include "WindowTesting.h"

#include "HelperChecks.h"

#include <QDir>
#include <QTreeWidget>

void clickListRow(QTreeWidget* list, QTreeWidgetItem* item) {
    HELPER_VERIFY2(item, "no such row in the list");
    // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void clickEmptyArea(QTreeWidget* list) {
    QWidget* viewport = list->viewport();
    // Near the bottom left corner, which is empty only while the rows end above it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
}

void saveScreenshotIfAsked(QWidget& window, const QString& name) {
    const QString folder = qEnvironmentVariable("RATING_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    HELPER_VERIFY(QDir().mkpath(folder));
    HELPER_VERIFY(window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
}
