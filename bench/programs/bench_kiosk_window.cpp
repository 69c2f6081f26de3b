// The kiosk as it starts, for the start-up benchmark: kiosk/main.cpp with the settings file given
// on the command line, ending as soon as the window has been painted. It checks that the window
// shows the job list it was started for and that no box came up on the way; with --keyboard, that
// the keyboard is shown and the pinyin dictionary not yet read.
//   bench_kiosk_window SETTINGS_FILE JOB_COUNT [--keyboard]

#include "Fonts.h"
#include "PinyinEngine.h"
#include "ScriptedDialogs.h"
#include "ShownOnce.h"
#include "TouchKeyboard.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <cstdio>
#include <string_view>

int main(int argc, char* argv[]) {
    const bool withKeyboard = argc == 4 && std::string_view(argv[3]) == "--keyboard";
    if (argc != 3 && !withKeyboard) {
        std::fprintf(stderr, "usage: %s SETTINGS_FILE JOB_COUNT [--keyboard]\n", argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemberlo"));
    QApplication::setWindowIcon(Pemberlo::TForm1::programIcon());
    installFontSubstitutions();
    // A box would wait for a person; the check below fails the run when one came up.
    ScriptedDialogs dialogs;
    const int jobCount = QString::fromLocal8Bit(argv[2]).toInt();

    Pemberlo::KioskMode mode;
    if (withKeyboard)
        mode.keyboard = Pemberlo::KioskMode::Keyboard::Always;
    Pemberlo::TForm1 window(QString::fromLocal8Bit(argv[1]), mode);
    Dialogs::setOwner(&window);

    const auto* jobs = window.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    const ShownOnce shown(&window, [&] {
        for (const ShownBox& box : dialogs.boxes())
            std::fprintf(stderr, "box: %s\n", qPrintable(box.text));
        if (withKeyboard && (!window.keyboard() || !window.keyboard()->isVisible() ||
                             Pemberlo::PinyinEngine::instance().isOpen())) {
            std::fprintf(stderr, "the keyboard is not shown, or the dictionary was read\n");
            return false;
        }
        return jobs != nullptr && jobs->count() == jobCount && dialogs.boxes().isEmpty();
    });
    window.show();
    return QApplication::exec();
}
