// This computer's address for the ratings: the host look-up, with a loopback answer passed over
// for an interface address.

#include "LocalIp.h"
#include "TestMain.h"

#include <QRegularExpression>
#include <QtTest/QTest>

namespace {
// Packs the four parts with a in the highest byte, so ip(10, 0, 1, 5) is 0x0A000105. Each part is
// cast before its shift because 192 << 24 does not fit a signed int. Parts must be 0 to 255: a
// larger one would spill into its neighbour.
quint32 ip(int a, int b, int c, int d) {
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}
} // namespace

class tst_localip : public QObject {
    Q_OBJECT

private slots:
    void dotted_data();
    void dotted();
    void choose_data();
    void choose();
    void lookUp();
    void thisComputer();
};

void tst_localip::dotted_data() {
    QTest::addColumn<quint32>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("no leading zeros") << ip(10, 0, 1, 5) << "10.0.1.5";
    // Four different bytes: read in the reverse order they would give 7.200.168.192.
    QTest::newRow("byte order") << ip(192, 168, 200, 7) << "192.168.200.7";
    QTest::newRow("high bytes unsigned") << ip(255, 255, 255, 254) << "255.255.255.254";
    QTest::newRow("zero") << ip(0, 0, 0, 0) << "0.0.0.0";
}

void tst_localip::dotted() {
    QFETCH(quint32, address);
    QFETCH(QString, text);
    QCOMPARE(LocalIp::dotted(address), text);
}

void tst_localip::choose_data() {
    using List = QList<quint32>;
    QTest::addColumn<List>("lookedUp");
    QTest::addColumn<List>("interfaces");
    QTest::addColumn<QString>("chosen");

    // Loopback stands first, so a fallback to this list has to step over it to reach 192.168.1.20.
    const List machine{ip(127, 0, 0, 1), ip(192, 168, 1, 20), ip(10, 8, 0, 3)};
    QTest::newRow("look-up answer taken")
        << List{ip(192, 168, 1, 20), ip(10, 8, 0, 3)} << machine << "192.168.1.20";
    QTest::newRow("answer taken even if no interface has it")
        << List{ip(172, 16, 4, 4)} << List{} << "172.16.4.4";
    QTest::newRow("Debian's 127.0.1.1 passed over")
        << List{ip(127, 0, 1, 1)} << machine << "192.168.1.20";
    QTest::newRow("only the first answer counts")
        << List{ip(127, 0, 0, 1), ip(10, 8, 0, 3)} << machine << "192.168.1.20";
    QTest::newRow("every 127 address is loopback")
        << List{ip(127, 255, 0, 9)} << List{ip(127, 0, 0, 1), ip(10, 1, 1, 1)} << "10.1.1.1";
    QTest::newRow("no interface but loopback")
        << List{ip(127, 0, 1, 1)} << List{ip(127, 0, 0, 1)} << "";
    QTest::newRow("no interfaces") << List{ip(127, 0, 1, 1)} << List{} << "";
    // The interfaces stand in only for a loopback answer: with no answer at all the result is
    // empty, although machine has usable addresses.
    QTest::newRow("name not found") << List{} << machine << "";
}

void tst_localip::choose() {
    QFETCH(QList<quint32>, lookedUp);
    QFETCH(QList<quint32>, interfaces);
    QFETCH(QString, chosen);
    QCOMPARE(LocalIp::choose(lookedUp, interfaces), chosen);
}

void tst_localip::lookUp() {
    QVERIFY(LocalIp::lookUp("localhost").contains(ip(127, 0, 0, 1)));
    // The top-level name .invalid is reserved and never registered, so the look-up has to fail.
    QVERIFY(LocalIp::lookUp("no-such-host.invalid").isEmpty());
    QVERIFY(LocalIp::lookUp("").isEmpty());
}

void tst_localip::thisComputer() {
    const QString address = GetLocalIP();
    // Empty is a valid result here, as in the last rows of choose_data, so it skips the test.
    if (address.isEmpty())
        QSKIP("this computer has no IPv4 address other than loopback");
    static const QRegularExpression dottedQuad(
        R"(^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$)");
    QVERIFY2(dottedQuad.match(address).hasMatch(), qPrintable(address));
    QVERIFY2(!address.startsWith("127."), qPrintable(address));
}

RATING_TEST_GUILESS_MAIN(tst_localip)
#include "tst_localip.moc"
