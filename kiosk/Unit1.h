#pragma once

#include "Installation.h"
#include "KioskMode.h"
#include "Query.h"
#include "Settings.h"

#include <QIcon>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

class IniFile;
class QLabel;

namespace Pemberlo {

class TouchKeyboard;

namespace Ui {
class TForm1;
}

// The rating kiosk's one window. The customer picks a job title, one of its staff numbers and a
// score, may write a comment, and submits; the kiosk stores the rating (or refuses a repeat within
// 30 minutes by the server's clock) and ends.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window hidden and runs the creation steps on the settings file at `settings`.
    // A failing step is shown in the default error box and skips the steps after it; the window
    // is usable with what was done.
    explicit TForm1(const SettingsLocation& settings = programSettingsLocation(),
                    const KioskMode& mode = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // The program's and the window's icon.
    static QIcon programIcon();
    // The size of what the customer uses in `mode`, in the designed pixels: the form, and below
    // it the on-screen keyboard when there may be one.
    static QSize designedSize(const KioskMode& mode);
    // Shows the window: the designed window, or in a station the whole screen.
    void showForCustomers();

    // The program state, read-only from outside; only the window's own handlers change it.
    const QString& serverIP() const { return ServerIP; }
    const QString& loginUser() const { return LoginUser; }
    const QString& loginPassword() const { return LoginPassword; }
    const QString& connStr() const { return ConnStr; }
    const QString& sqlText() const { return SqlText; }
    int skinIndex() const { return SkinIndex; }
    const QString& currentWkNum() const { return CurrentWkNum; }
    const QString& currentJobNum() const { return CurrentJobNum; }
    const QString& clientIP() const { return ClientIP; }
    const QString& commentText() const { return CommentText; }

    // The on-screen keyboard; none until it is first needed.
    TouchKeyboard* keyboard() const { return keyboard_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void GetJobList();
    void GetWkNums();
    void GetWkInf();
    void ComboBox1Change();
    void ComboBox2Change();
    void Button1Click();

    void setUpWindow();
    void setUpStation();
    void placeFormInStation();
    void setUpKeyboard();
    void makeKeyboard();
    void showKeyboard();
    void hideKeyboard();
    void applyDesignedFonts();
    QList<QLabel*> labels() const;
    void widenBlanksUnderScoreList();
    void connectHandlers();
    void readSettings();
    void fillScoreList();
    void lookUpJobNumber();
    void showPhoto();
    bool requiredChoicesMade() const;
    QString commentBoxText() const;
    bool storeRatingUnlessRecent(int score);
    void prepareStatement(const QString& sql);

    // The program state, alive for the whole run.
    QString ServerIP;
    QString LoginUser;
    QString LoginPassword; // plain, in memory only
    QString ConnStr;       // built once at start, in the database form; never changed after
    QString SqlText;       // the statement last given to qrySql
    int SkinIndex = 0;
    QString CurrentWkNum;  // staff number of the chosen staff entry
    QString CurrentJobNum; // job number of the chosen job title
    QString ClientIP;      // this computer's address, found at submission
    QString CommentText;   // the comment, taken at submission, line breaks as CR LF

    std::unique_ptr<Ui::TForm1> ui;
    KioskMode mode;
    // The window's own controls (the two groups) and their designed places in the form.
    QList<std::pair<QWidget*, QPoint>> formParts;
    // Where the form's top left corner lies in the window: in a station, centred.
    QPoint formOrigin;
    TouchKeyboard* keyboard_ = nullptr;
    QMetaObject::Connection focusWatch; // hides the keyboard that came on touch
    SettingsLocation settingsLocation;
    // The settings object: made by FormCreate, kept until the program ends.
    std::unique_ptr<IniFile> settings;
    Query qrySql;
    // Whether CurrentJobNum and CurrentWkNum belong to the entries on screen: a choice whose
    // steps failed leaves its number cleared and unnoted, so no rating is stored for a job or a
    // staff member other than the one shown.
    bool jobNumNoted = false;
    bool wkNumNoted = false;
};

} // namespace Pemberlo
