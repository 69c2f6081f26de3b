// The statistics program as it starts, for the benchmark at ten million ratings: report/main.cpp
// with the settings file given on the command line and the date range chosen beforehand, ending as
// soon as the window has been painted with its staff table. It checks that the table lists every
// staff member, that the figures count exactly the ratings the caller counted directly in Scores
// for the same days, and that no box came up on the way.
//   bench_report_window SETTINGS_FILE all|month|YYYY-MM STAFF_COUNT RATINGS
// "month" is the range "最近 30 天" as the user picks it; YYYY-MM the days of that month, typed
// into the date fields.

#include "Fonts.h"
#include "ReportWindow.h"
#include "ScriptedDialogs.h"
#include "ShownOnce.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SETTINGS_FILE all|month|YYYY-MM STAFF_COUNT RATINGS\n",
                     argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Report"));
    installFontSubstitutions();
    // A box would wait for a person; the check below fails the run when one came up.
    ScriptedDialogs dialogs;
    const bool lastMonth = qstrcmp(argv[2], "month") == 0;
    const QDate month =
        QDate::fromString(QString::fromLatin1(argv[2]) + QStringLiteral("-01"), Qt::ISODate);
    const bool filtered = lastMonth || month.isValid();
    const int staffCount = QString::fromLocal8Bit(argv[3]).toInt();
    const int ratings = QString::fromLocal8Bit(argv[4]).toInt();

    ReportWindow window(QString::fromLocal8Bit(argv[1]));
    auto* range = window.findChild<QComboBox*>(QStringLiteral("rangeFilter"));
    if (lastMonth) {
        // "最近 30 天", as the user picks it: the dates follow the range.
        range->setCurrentIndex(3);
        emit range->activated(3);
    } else if (month.isValid()) {
        // The month's days in the date fields under "自定义", without the reload that typing them
        // schedules: the start below loads them once.
        auto* from = window.findChild<QDateEdit*>(QStringLiteral("fromDate"));
        auto* to = window.findChild<QDateEdit*>(QStringLiteral("toDate"));
        const QSignalBlocker blockFrom(from);
        const QSignalBlocker blockTo(to);
        from->setDate(month);
        to->setDate(month.addMonths(1).addDays(-1));
        range->setCurrentIndex(range->findText(QStringLiteral("自定义")));
    }
    // The load the program starts once its window is up, here before it is painted, so that the
    // first paint shows the figures.
    window.startUp();

    const auto* table = window.findChild<QTableView*>(QStringLiteral("staffTable"));
    const ShownOnce shown(&window, [&] {
        for (const ShownBox& box : dialogs.boxes())
            std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        if (window.figures().totalRatings != ratings)
            std::fprintf(stderr, "the window counts %d ratings, Scores holds %d\n",
                         window.figures().totalRatings, ratings);
        return dialogs.boxes().isEmpty() && window.figures().staff.size() == staffCount &&
               table->model()->rowCount() == staffCount &&
               window.figures().totalRatings == ratings &&
               window.filterFromControls().from.isValid() == filtered &&
               (!month.isValid() || window.filterFromControls().from == month);
    });
    window.show();
    return QApplication::exec();
}
