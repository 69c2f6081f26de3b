// Where a program keeps its settings and the embedded store: beside itself in a folder of its
// own; as an installed program, the user's or the computer's Setup.ini and the computer's shared
// store, used by several accounts at once.

#include "ConnStr.h"
#include "Database.h"
#include "DbBackends.h"
#include "Errors.h"
#include "Fixtures.h"
#include "HelperChecks.h"
#include "IniFile.h"
#include "Installation.h"
#include "Query.h"
#include "Settings.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

QString groupOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const struct group* entry = ::getgrgid(status.st_gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

void writeFile(const QString& path, const QByteArray& bytes, int mode = 0644) {
    QFile file(path);
    HELPER_VERIFY(file.open(QIODevice::WriteOnly));
    HELPER_COMPARE(file.write(bytes), bytes.size());
    file.close();
    HELPER_COMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setMode(const QString& path, int mode) {
    HELPER_COMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

// Runs a command as root would at a terminal; true when it succeeded.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A copy of file in folder (made if missing), readable and runnable by every account.
QString shareWithOtherAccounts(const QString& file, const QString& folder) {
    HELPER_VERIFY(QDir().mkpath(folder));
    const QString copy = QDir(folder).filePath(QFileInfo(file).fileName());
    QFile::remove(copy);
    HELPER_VERIFY(QFile::copy(file, copy));
    HELPER_COMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    HELPER_COMPARE(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
    return copy;
}

// This process's environment for a program run as another account. A sanitizer build names its
// leak suppressions by a path in the tree, which that account may not read: they go along as a
// copy in folder.
QProcessEnvironment environmentForOtherAccounts(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList options = environment.value(u"LSAN_OPTIONS"_s).split(u':', Qt::SkipEmptyParts);
    for (QString& option : options) {
        if (option.startsWith(u"suppressions="_s))
            option = u"suppressions="_s + shareWithOtherAccounts(option.mid(13), folder);
    }
    if (!options.isEmpty())
        environment.insert(u"LSAN_OPTIONS"_s, options.join(u':'));
    return environment;
}

const QString ShareGroup = u"rating-test-share"_s;
const QString CounterAccount = u"rating-test-counter"_s;
// An account with a group of its own that is also a member of ShareGroup, as `adduser manager
// staff-rating` makes one.
const QString MemberAccount = u"rating-test-member"_s;

// Skips the test (fails it under CI) when this process may not make accounts.
#define REQUIRE_ROOT()                                                                             \
    do {                                                                                           \
        if (::geteuid() != 0) {                                                                    \
            if (qEnvironmentVariable("CI") == u"true"_s)                                           \
                QFAIL("a second account needs root to be made");                                   \
            QSKIP("a second account needs root to be made");                                       \
        }                                                                                          \
    } while (false)

} // namespace

class tst_Installation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsLookup_data();
    void settingsLookup();
    void savingFromTheComputersFileMakesTheUsersOwn();
    void savingGoesToTheFileReadWhenWritable();
    void refusedSaves_data();
    void refusedSaves();

    void storeOfTheProgram_data();
    void storeOfTheProgram();
    void storeFilesAreTheGroups_data();
    void storeFilesAreTheGroups();
    void twoAccountsShareOneStore();
    void sharedSettingsKeepTheirGroup();

private:
    QString folder(const QString& name) const { return dir_->filePath(name); }
    Installation::Places places() const;

    std::unique_ptr<QTemporaryDir> dir_;
};

// A program folder, the user's configuration folder (not made yet), the computer's settings
// folder and the shared store, all in a fresh folder.
void tst_Installation::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    for (const QString& name : {u"program"_s, u"etc"_s, u"store"_s, u"config"_s})
        QVERIFY(QDir(dir_->path()).mkdir(name));
    Installation::usePlaces(places());
}

void tst_Installation::cleanup() {
    // Give back the write rights a test took away, so that the folder can be removed.
    for (const QString& name : {u"program"_s, u"etc"_s, u"etc/Setup.ini"_s, u"config"_s,
                                u"config/staff-rating"_s, u"config/staff-rating/Setup.ini"_s})
        ::chmod(QFile::encodeName(folder(name)).constData(), 0700);
    dir_.reset();
}

Installation::Places tst_Installation::places() const {
    return {folder(u"program"_s), u"/nonexistent/libexec/staff-rating"_s,
            folder(u"config/staff-rating"_s), folder(u"etc"_s), folder(u"store"_s)};
}

void tst_Installation::settingsLookup_data() {
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<QStringList>("files"); // Setup.ini made in these folders
    QTest::addColumn<QString>("read");      // the folder whose Setup.ini is read
    QTest::addColumn<QString>("personal");  // the folder of the user's own, for saves; or none

    const QString own = u"config/staff-rating"_s;
    QTest::newRow("a build tree: writable, no file") << true << QStringList() << "program"
                                                     << "";
    QTest::newRow("a copied folder with its file, read-only")
        << false << QStringList{"program", "etc"} << "program"
        << "";
    QTest::newRow("installed, the user's own file")
        << false << QStringList{own, "etc"} << own << own;
    QTest::newRow("installed, the computer's file") << false << QStringList{"etc"} << "etc" << own;
    QTest::newRow("installed, no file: the defaults") << false << QStringList() << "etc" << own;
}

void tst_Installation::settingsLookup() {
    QFETCH(bool, programWritable);
    QFETCH(QStringList, files);
    QFETCH(QString, read);
    QFETCH(QString, personal);
    for (const QString& where : files) {
        QVERIFY(QDir().mkpath(folder(where)));
        writeFile(folder(where + u"/Setup.ini"_s), "[Setup]\r\nIP=" + where.toUtf8() + "\r\n");
    }
    if (!programWritable)
        setMode(folder(u"program"_s), 0555);

    const SettingsLocation location = programSettingsLocation();
    QCOMPARE(location.path, folder(read + u"/Setup.ini"_s));
    QCOMPARE(location.personalPath,
             personal.isEmpty() ? QString() : folder(personal + u"/Setup.ini"_s));
    QCOMPARE(location.besideProgram, read == u"program"_s);
    QCOMPARE(Installation::runsInstalled(), read != u"program"_s);
}

// Root may write to any folder: where the packages put the programs counts as installed all the
// same, so that root's settings never land among the programs.
void tst_Installation::savingFromTheComputersFileMakesTheUsersOwn() {
    setMode(folder(u"program"_s), 0555);
    writeFile(folder(u"etc/Setup.ini"_s), "[Setup]\r\nIP=db.example\r\nSkinIndex=4\r\n", 0444);
    setMode(folder(u"etc"_s), 0555);
    const QByteArray computers = fileBytes(folder(u"etc/Setup.ini"_s));

    const SettingsLocation location = programSettingsLocation();
    IniFile file(location.path, location.personalPath);
    writeConnectionSettings(file, u"10.0.0.5"_s, u"op"_s, u"abc"_s);

    const QString own = folder(u"config/staff-rating/Setup.ini"_s);
    QCOMPARE(file.path(), own);
    QCOMPARE(fileBytes(own), "[Setup]\r\nIP=10.0.0.5\r\nSkinIndex=4\r\nUser=op\r\n"
                             "Password=616263\r\n"_ba);
    QCOMPARE(modeOf(own), 0600);
    QCOMPARE(modeOf(folder(u"config/staff-rating"_s)), 0700);
    QCOMPARE(fileBytes(folder(u"etc/Setup.ini"_s)), computers);

    // The skin follows the same rule; the next start reads the user's own file.
    writeSkinIndex(file, 2);
    QCOMPARE(IniFile(own).readInteger(u"Setup"_s, u"SkinIndex"_s, 0), 2);
    QCOMPARE(programSettingsLocation().path, own);
    QCOMPARE(fileBytes(folder(u"etc/Setup.ini"_s)), computers);
}

void tst_Installation::savingGoesToTheFileReadWhenWritable() {
    setMode(folder(u"program"_s), 0555);
    writeFile(folder(u"etc/Setup.ini"_s), "[Setup]\r\nIP=db.example\r\n", 0664);

    const SettingsLocation location = programSettingsLocation();
    IniFile file(location.path, location.personalPath);
    writeSkinIndex(file, 3);

    QCOMPARE(file.path(), folder(u"etc/Setup.ini"_s));
    QCOMPARE(fileBytes(folder(u"etc/Setup.ini"_s)),
             "[Setup]\r\nIP=db.example\r\nSkinIndex=3\r\n"_ba);
    QVERIFY(!QFileInfo::exists(folder(u"config/staff-rating"_s)));
}

void tst_Installation::refusedSaves_data() {
    QTest::addColumn<QString>("refused");
    QTest::newRow("the user's own file read-only") << "file";
    QTest::newRow("the user's own folder read-only") << "folder";
}

// Where the user's own file cannot be written either, the save is refused as any refused write
// is, naming that file, and nothing changes.
void tst_Installation::refusedSaves() {
    QFETCH(QString, refused);
    setMode(folder(u"program"_s), 0555);
    writeFile(folder(u"etc/Setup.ini"_s), "[Setup]\r\nIP=db.example\r\n", 0444);
    setMode(folder(u"etc"_s), 0555);
    const QString own = folder(u"config/staff-rating/Setup.ini"_s);
    QVERIFY(QDir().mkpath(folder(u"config/staff-rating"_s)));
    if (refused == u"file"_s)
        writeFile(own, "[Setup]\r\nIP=mine\r\n", 0444);
    else
        setMode(folder(u"config/staff-rating"_s), 0555);
    const QByteArray before = fileBytes(own);

    const SettingsLocation location = programSettingsLocation();
    IniFile file(location.path, location.personalPath);
    try {
        writeSkinIndex(file, 5);
        QFAIL("the save was not refused");
    } catch (const SettingsError& error) {
        QCOMPARE(error.text(), u"Unable to write to "_s + own);
    }
    QCOMPARE(fileBytes(own), before);
    QCOMPARE(fileBytes(folder(u"etc/Setup.ini"_s)), "[Setup]\r\nIP=db.example\r\n"_ba);
}

void tst_Installation::storeOfTheProgram_data() {
    QTest::addColumn<bool>("installed");
    QTest::newRow("in a folder of its own: the user's store") << false;
    QTest::newRow("installed: the computer's shared store") << true;
}

void tst_Installation::storeOfTheProgram() {
    QFETCH(bool, installed);
    QStandardPaths::setTestModeEnabled(true);
    if (installed)
        setMode(folder(u"program"_s), 0555);
    for (const QString& address : {u"127.0.0.1"_s, u"localhost"_s, u"(local)"_s}) {
        const ConnectionTarget target = parseConnStr(DbConnStr(address, u"sa"_s, QString()));
        QCOMPARE(target.engine, EngineKind::Embedded);
        QCOMPARE(target.storeFolder,
                 installed ? folder(u"store"_s)
                           : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                 u"/StaffRating"_s);
        QCOMPARE(target.defaultStore, !installed);
    }
    // A folder typed as the address is that folder, installed or not.
    QCOMPARE(parseConnStr(DbConnStr(u"/srv/rating"_s, u"sa"_s, QString())).storeFolder,
             u"/srv/rating"_s);
}

void tst_Installation::storeFilesAreTheGroups_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::newRow("a shared store's folder") << 02770 << 0660;
    QTest::newRow("a private store's folder") << 0700 << 0600;
}

// The store file and SQLite's files beside it are the group's where the store's folder is, so
// that every account of the group may write ratings; nobody else sees them.
void tst_Installation::storeFilesAreTheGroups() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    setMode(folder(u"store"_s), folderMode);
    DbBackend db = DbBackends::backend(u"sqlite"_s);
    db.serverIP = folder(u"store"_s);
    const mode_t umaskBefore = ::umask(022); // as at a terminal: new files lose the group's write
    createInitialisedScore(db);
    addStaff(db, u"101"_s, u"张三"_s, u"001"_s);
    ::umask(umaskBefore);

    for (const QString& name : {u"score.db"_s, u"score.db-wal"_s, u"score.db-shm"_s})
        QCOMPARE(modeOf(folder(u"store/"_s + name)), fileMode);
}

// Two accounts of one computer, the manager who set the store up and a counter account that
// rates, on the installed programs' shared store: the counter's rating is stored where the
// manager's programs look, under the 30-minute rule of the store.
void tst_Installation::twoAccountsShareOneStore() {
    REQUIRE_ROOT();
    QVERIFY(
        run(u"sh"_s, {u"-c"_s, u"getent group %1 >/dev/null || groupadd %1"_s.arg(ShareGroup)}));
    QVERIFY(run(u"sh"_s, {u"-c"_s, u"id -u %1 >/dev/null 2>&1 || useradd -M -N -g %2 -s "
                                   "/usr/sbin/nologin %1"_s.arg(CounterAccount, ShareGroup)}));
    // The counter account reaches the store and its program through the temporary folder, never
    // through the build tree, which may lie in a folder only its owner may enter.
    setMode(dir_->path(), 0755);
    const QString rater = shareWithOtherAccounts(
        QCoreApplication::applicationDirPath() + u"/rate_as_account"_s, folder(u"bin"_s));
    QVERIFY(run(u"chown"_s, {u"root:"_s + ShareGroup, folder(u"store"_s)}));
    setMode(folder(u"store"_s), 02770);
    setMode(folder(u"program"_s), 0555);

    // The manager's side: this process, an installed program on this computer's store.
    const ConnectionTarget store = parseConnStr(DbConnStr(u"127.0.0.1"_s, u"sa"_s, QString()));
    QCOMPARE(store.storeFolder, folder(u"store"_s));
    DbBackend db = DbBackends::backend(u"sqlite"_s);
    db.serverIP = folder(u"store"_s);
    createInitialisedScore(db);
    addStaff(db, u"101"_s, u"张三"_s, u"001"_s);

    // The counter's side: a program run as the counter account.
    const auto rateAsCounter = [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setWorkingDirectory(u"/"_s);
        process.setProcessEnvironment(environmentForOtherAccounts(folder(u"bin"_s)));
        process.start(u"runuser"_s, {u"-u"_s, CounterAccount, u"--"_s, rater, folder(u"program"_s),
                                     folder(u"store"_s), u"101"_s});
        HELPER_VERIFY(process.waitForFinished(60000));
        HELPER_COMPARE(process.exitStatus(), QProcess::NormalExit);
        HELPER_COMPARE(process.exitCode(), 0);
        return QString::fromUtf8(process.readAllStandardOutput().trimmed());
    };
    QCOMPARE(rateAsCounter(), u"stored"_s);
    QCOMPARE(countOnScore(db, u"select count(*) from Scores where sWkNum='101'"_s), 1);
    QCOMPARE(rateAsCounter(), u"refused"_s);
    QCOMPARE(countOnScore(db, u"select count(*) from Scores"_s), 1);

    for (const QString& name : {u"score.db"_s, u"score.db-wal"_s, u"score.db-shm"_s}) {
        QCOMPARE(modeOf(folder(u"store/"_s + name)), 0660);
        QCOMPARE(groupOf(folder(u"store/"_s + name)), ShareGroup);
    }
}

// A Setup.ini that a group shares (mode 0660, in a folder of the group without the set-group-ID
// bit) saved by one member of the group: the file stays the group's with its mode, so that the
// other members' programs can still read it. The member may not keep root as the owner.
void tst_Installation::sharedSettingsKeepTheirGroup() {
    REQUIRE_ROOT();
    QVERIFY(
        run(u"sh"_s, {u"-c"_s, u"getent group %1 >/dev/null || groupadd %1"_s.arg(ShareGroup)}));
    QVERIFY(run(u"sh"_s, {u"-c"_s, u"id -u %1 >/dev/null 2>&1 || useradd -M -U -G %2 -s "
                                   "/usr/sbin/nologin %1"_s.arg(MemberAccount, ShareGroup)}));
    setMode(dir_->path(), 0755);
    const QString saver = shareWithOtherAccounts(
        QCoreApplication::applicationDirPath() + u"/save_as_account"_s, folder(u"bin"_s));
    QVERIFY(run(u"chown"_s, {u"root:"_s + ShareGroup, folder(u"etc"_s)}));
    setMode(folder(u"etc"_s), 0770);
    const QString settings = folder(u"etc/Setup.ini"_s);
    writeFile(settings, "[Setup]\r\nIP=10.0.0.1\r\nUser=rating\r\n", 0660);
    QVERIFY(run(u"chown"_s, {u"root:"_s + ShareGroup, settings}));

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setWorkingDirectory(u"/"_s);
    process.setProcessEnvironment(environmentForOtherAccounts(folder(u"bin"_s)));
    process.start(u"runuser"_s,
                  {u"-u"_s, MemberAccount, u"--"_s, saver, settings, u"IP"_s, u"10.0.0.2"_s});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().trimmed(), "saved"_ba);

    QCOMPARE(fileBytes(settings), "[Setup]\r\nIP=10.0.0.2\r\nUser=rating\r\n"_ba);
    QCOMPARE(groupOf(settings), ShareGroup);
    QCOMPARE(modeOf(settings), 0660);
}

RATING_TEST_GUILESS_MAIN(tst_Installation)
#include "tst_installation.moc"
