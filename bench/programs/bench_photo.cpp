// Photo round trip, on the embedded store and on PostgreSQL: a 30 MB, 50-megapixel camera JPEG
// stored through the administration program's save new (the staff member and the photo chosen
// beforehand, not timed), then its row selected in the staff list until the photo is shown,
// against the same bytes written and read back with one prepared statement each through Qt's
// driver on the same engine plus one decode at the picture's size. On PostgreSQL the figure with a
// goal is the one against a plain libpq program that sends and reads the bytes in binary, into a
// column stored without compression: the speed of the wire. Qt's driver on PostgreSQL sends bytes
// as escaped text, a weak reference: that line is kept for information, without a goal.

#include "BenchData.h"
#include "BenchRun.h"
#include "Fonts.h"
#include "LibpqClient.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

constexpr int StaffCount = 20;
constexpr int JobCount = 5;
const QSize PhotoSize(8660, 5773);
constexpr qint64 PhotoBytes = 30 * 1024 * 1024;

const QString NewNumber = QStringLiteral("P01");
const QString Added = QStringLiteral("成功添加工作人员！");

// The administration window with the staff group open, adding one member with the photo.
class StaffGroup {
public:
    StaffGroup(const QString& settings, ScriptedDialogs& dialogs)
        : window_(settings), dialogs_(dialogs) {
        window_.show();
        window_.Button7Click();
        list_ = window_.findChild<QTreeWidget*>(QStringLiteral("ListView2"));
        image_ = window_.findChild<QLabel*>(QStringLiteral("Image1"));
        Bench::require(list_ && image_ && list_->topLevelItemCount() == StaffCount,
                       QStringLiteral("the staff group did not open with its list"));
    }

    QSize pictureSize() const { return image_->size(); }

    // Add, the fields filled and the photo chosen: what the operator does before saving.
    void prepareNewMember(const QString& photoFile) {
        window_.Button16Click();
        window_.findChild<QLineEdit*>(QStringLiteral("Edit6"))->setText(NewNumber);
        window_.findChild<QLineEdit*>(QStringLiteral("Edit7"))->setText(QStringLiteral("照片"));
        window_.findChild<QComboBox*>(QStringLiteral("ComboBox2"))->setCurrentIndex(0);
        window_.findChild<QComboBox*>(QStringLiteral("ComboBox3"))->setCurrentIndex(0);
        dialogs_.expectFile(photoFile);
        window_.Button21Click();
        image_->clear();
    }

    // Save new, then the new row selected until its photo is shown.
    void saveAndShow() {
        dialogs_.clear();
        window_.Button19Click();
        Bench::require(dialogs_.boxes().size() == 1 && dialogs_.lastBox().text == Added,
                       QStringLiteral("save new failed: ") + dialogs_.lastBox().text);
        const QList<QTreeWidgetItem*> rows = list_->findItems(NewNumber, Qt::MatchExactly);
        Bench::require(rows.size() == 1, QStringLiteral("the new member is not listed"));
        rows.first()->setSelected(true);
        QCoreApplication::processEvents();
    }

    void checkShown(const QByteArray& photo) const {
        Bench::require(!image_->pixmap().isNull() && window_.shownPhoto().bytes() == photo,
                       QStringLiteral("the stored photo is not the one shown"));
    }

private:
    Zandrel::TForm1 window_;
    ScriptedDialogs& dialogs_;
    QTreeWidget* list_ = nullptr;
    QLabel* image_ = nullptr;
};

// The reference: one prepared insert, one prepared select, one decode at the picture's size.
class DirectRoundTrip {
public:
    explicit DirectRoundTrip(const BenchData::Target& target) : connection_(target) {
        connection_.exec(target.engine == EngineKind::Embedded
                             ? QStringLiteral("create table BenchPhoto(id TEXT primary key, "
                                              "photo BLOB)")
                             : QStringLiteral("create table BenchPhoto(id varchar(50) primary "
                                              "key, photo bytea)"));
    }

    QImage run(const QByteArray& photo, QSize pictureSize) {
        QSqlQuery insert(connection_.db());
        insert.prepare(QStringLiteral("insert into BenchPhoto(id, photo) values(?, ?)"));
        insert.addBindValue(NewNumber);
        insert.addBindValue(photo);
        Bench::require(insert.exec(), QStringLiteral("the direct insert failed"));

        QSqlQuery select(connection_.db());
        select.setForwardOnly(true);
        select.prepare(QStringLiteral("select photo from BenchPhoto where id = ?"));
        select.addBindValue(NewNumber);
        Bench::require(select.exec() && select.next(), QStringLiteral("the direct select failed"));
        const QByteArray bytes = select.value(0).toByteArray();

        return BenchData::decodeAt(bytes, pictureSize);
    }

    void remove() { connection_.exec(QStringLiteral("delete from BenchPhoto")); }

private:
    BenchData::DirectConnection connection_;
};

// The reference on PostgreSQL: libpq with the bytes binary both ways, on a column stored without
// compression, plus one decode at the picture's size.
class WireRoundTrip {
public:
    explicit WireRoundTrip(const BenchData::Target& target) : client_(target) {
        client_.exec("create table BenchWirePhoto(id varchar(50) primary key, photo bytea)");
        client_.exec("alter table BenchWirePhoto alter column photo set storage external");
    }

    QImage run(const QByteArray& photo, QSize pictureSize) {
        client_.execWithBytes("insert into BenchWirePhoto(id, photo) values($1, $2)",
                              NewNumber.toUtf8(), photo);
        return BenchData::decodeAt(
            client_.selectBytes("select photo from BenchWirePhoto where id = $1",
                                NewNumber.toUtf8(), 0),
            pictureSize);
    }

    void remove() { client_.exec("delete from BenchWirePhoto"); }

private:
    LibpqClient client_;
};

bool roundTrip(const BenchData::Target& target, const QString& settings, const QString& photoFile,
               const QByteArray& photo, ScriptedDialogs& dialogs) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    BenchData::addStaff(target, StaffCount, JobCount);
    BenchData::writeSetupIni(settings, target);

    StaffGroup staff(settings, dialogs);
    DirectRoundTrip direct(target);
    // Save new, then the row selected until the photo is shown; the member goes again afterwards.
    const auto ours = [&] {
        staff.prepareNewMember(photoFile);
        const double ms = Bench::timeMs([&] { staff.saveAndShow(); });
        staff.checkShown(photo);
        execOnScore(target, QStringLiteral("delete from WkInfo where sWkNums=:n"),
                    {{QStringLiteral(":n"), NewNumber}});
        return ms;
    };
    const Bench::Samples samples = Bench::interleave(Bench::runs(), ours, [&] {
        QImage shown;
        const double ms = Bench::timeMs([&] { shown = direct.run(photo, staff.pictureSize()); });
        Bench::require(shown.size() == staff.pictureSize(),
                       QStringLiteral("the direct decode failed"));
        direct.remove();
        return ms;
    });
    if (target.engine != EngineKind::PostgreSql)
        return Bench::printRatio(QStringLiteral("photo round trip (%1)").arg(target.label), samples,
                                 1.5);
    bool met = Bench::printInformation(
        QStringLiteral("photo round trip against Qt's driver (%1)").arg(target.label), samples);

    WireRoundTrip wire(target);
    const Bench::Samples wireSamples = Bench::interleave(Bench::runs(), ours, [&] {
        QImage shown;
        const double ms = Bench::timeMs([&] { shown = wire.run(photo, staff.pictureSize()); });
        Bench::require(shown.size() == staff.pictureSize(),
                       QStringLiteral("the libpq decode failed"));
        wire.remove();
        return ms;
    });
    met &= Bench::printRatio(
        QStringLiteral("photo round trip against libpq (%1)").arg(target.label), wireSamples, 1.3);
    return met;
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    installFontSubstitutions();
    ScriptedDialogs dialogs;

    const QString photoFile = BenchData::cacheFolder() + QStringLiteral("/photo-50mp.jpg");
    const QByteArray photo = BenchData::noisyJpeg(PhotoSize, PhotoBytes, photoFile);
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);

    const BenchData::Target embedded = BenchData::embeddedTarget(store);
    bool met = roundTrip(embedded, folder.filePath(QStringLiteral("embedded.ini")), photoFile,
                         photo, dialogs);
    if (const auto postgres = BenchData::postgresTarget()) {
        met &= roundTrip(*postgres, folder.filePath(QStringLiteral("postgres.ini")), photoFile,
                         photo, dialogs);
    } else {
        for (const char* figure :
             {"photo round trip against Qt's driver", "photo round trip against libpq"})
            Bench::printSkipped(QStringLiteral("%1 (PostgreSQL)").arg(QLatin1String(figure)),
                                QStringLiteral("no server (set RATING_TEST_PG)"));
    }
    return met ? 0 : 1;
}
