// Staff card, on the embedded store and on PostgreSQL: the kiosk's staff card with a 3 MB phone
// photo, from the customer's choice of the staff number to the card painted, against the card's
// row selected on a connection that is already open (libpq with binary results on PostgreSQL, Qt's
// driver on the embedded store) plus one decode of the photo at the picture's size.

#include "BenchData.h"
#include "BenchRun.h"
#include "Fonts.h"
#include "KioskSql.h"
#include "LibpqClient.h"
#include "ScriptedDialogs.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace {

constexpr int JobCount = 5;
const QSize PhotoSize(4032, 3024);
constexpr qint64 PhotoBytes = 3 * 1024 * 1024;

// The kiosk with a job chosen, showing the card of its first staff member on each choice.
class KioskCard {
public:
    explicit KioskCard(const QString& settings) : window_(settings) {
        window_.show();
        auto* jobs = window_.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        staff_ = window_.findChild<QComboBox*>(QStringLiteral("ComboBox2"));
        image_ = window_.findChild<QLabel*>(QStringLiteral("Image1"));
        Bench::require(jobs && staff_ && image_ && jobs->count() == JobCount,
                       QStringLiteral("the kiosk did not start with its job list"));
        jobs->setCurrentIndex(0);
        emit jobs->activated(0);
        Bench::require(staff_->count() > 0, QStringLiteral("the job has no staff"));
        QCoreApplication::processEvents();
    }

    QSize pictureSize() const { return image_->size(); }
    QString shownNumber() const { return staff_->itemText(0); }

    // The customer's choice of the staff number, until the card is painted.
    void choose() {
        image_->clear();
        staff_->setCurrentIndex(0);
        emit staff_->activated(0);
        window_.repaint();
        Bench::require(!image_->pixmap().isNull(), QStringLiteral("the card shows no photo"));
    }

private:
    Pemberlo::TForm1 window_;
    QComboBox* staff_ = nullptr;
    QLabel* image_ = nullptr;
};

bool staffCard(const BenchData::Target& target, const QString& settings, const QByteArray& photo) {
    BenchData::createFreshScore(target);
    BenchData::addJobs(target, JobCount);
    // One member with the photo in each job.
    BenchData::addStaff(target, JobCount, JobCount, photo);
    BenchData::writeSetupIni(settings, target);

    KioskCard kiosk(settings);
    const QString number = kiosk.shownNumber();
    const QString card = KioskSql::staffCard();
    std::function<QByteArray()> selectRow;
    std::optional<LibpqClient> client;
    std::optional<BenchData::DirectConnection> direct;
    if (target.engine == EngineKind::PostgreSql) {
        client.emplace(target);
        // The kiosk's own statement, its placeholder numbered as libpq takes it.
        const QByteArray sql =
            QString(card).replace(QStringLiteral(":wkNum"), QStringLiteral("$1")).toUtf8();
        selectRow = [&, sql] {
            return client->selectBytes(sql, number.toUtf8(), 4);
        };
    } else {
        direct.emplace(target);
        selectRow = [&] {
            QSqlQuery select(direct->db());
            select.setForwardOnly(true);
            select.prepare(card);
            select.bindValue(QStringLiteral(":wkNum"), number);
            Bench::require(select.exec() && select.next(),
                           QStringLiteral("the direct select failed"));
            return select.value(4).toByteArray();
        };
    }

    const Bench::Samples samples = Bench::interleave(
        Bench::runs(), [&] { return Bench::timeMs([&] { kiosk.choose(); }); },
        [&] {
            QImage shown;
            const double ms = Bench::timeMs(
                [&] { shown = BenchData::decodeAt(selectRow(), kiosk.pictureSize()); });
            Bench::require(shown.size() == kiosk.pictureSize(),
                           QStringLiteral("the direct decode failed"));
            return ms;
        });
    return Bench::printRatio(QStringLiteral("staff card, 3 MB photo (%1)").arg(target.label),
                             samples, 1.3);
}

} // namespace

int main(int argc, char* argv[]) {
    Bench::prepareEnvironment();
    QApplication app(argc, argv);
    installFontSubstitutions();
    ScriptedDialogs dialogs;

    const QByteArray photo = BenchData::noisyJpeg(
        PhotoSize, PhotoBytes, BenchData::cacheFolder() + QStringLiteral("/photo-12mp.jpg"));
    QTemporaryDir folder;
    Bench::require(folder.isValid(), QStringLiteral("no temporary folder"));
    const QString store = folder.filePath(QStringLiteral("store"));
    QDir().mkpath(store);

    bool met = staffCard(BenchData::embeddedTarget(store),
                         folder.filePath(QStringLiteral("embedded.ini")), photo);
    if (const auto postgres = BenchData::postgresTarget())
        met &= staffCard(*postgres, folder.filePath(QStringLiteral("postgres.ini")), photo);
    else
        Bench::printSkipped(QStringLiteral("staff card, 3 MB photo (PostgreSQL)"),
                            QStringLiteral("no server (set RATING_TEST_PG)"));
    return met ? 0 : 1;
}
