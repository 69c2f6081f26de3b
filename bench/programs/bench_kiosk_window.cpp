// The kiosk as it starts, for the start-up benchmark: kiosk/main.cpp with the settings file given
// on the command line, ending as soon as the window has been painted. It checks that the window
// shows the job list it was started for and that no box came up on the way.
//   bench_kiosk_window SETTINGS_FILE JOB_COUNT

#include "Fonts.h"
#include "ScriptedDialogs.h"
#include "ShownOnce.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SETTINGS_FILE JOB_COUNT\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    QApplication::setWindowIcon(Pemberlo::TForm1::programIcon());
    installFontSubstitutions();
    // A box would wait for a person; the check below fails the run when one came up.
    ScriptedDialogs dialogs;
    const int jobCount = QString::fromLocal8Bit(argv[2]).toInt();

    Pemberlo::TForm1 window(QString::fromLocal8Bit(argv[1]));
    Dialogs::setOwner(&window);

    const auto* jobs = window.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const ShownOnce shown(&window, [&] {
        for (const ShownBox& box : dialogs.boxes())
            std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        return jobs != nullptr && jobs->count() == jobCount && dialogs.boxes().isEmpty();
    });
    window.show();
    return QApplication::exec();
}
