// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Addresses.h"
#include "support/Files.h"
#include "support/Namespaces.h"
#include "support/TestProcess.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Runs `ip` inside this test's own network namespace.
void ip(const QString& arguments)
{
    // The string is cut at each single space, so an argument cannot hold a space itself and two
    // spaces in a row would pass an empty one.
    const ProcessResult result =
        runProcess(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')), ProcessOptions().timeout(10000));
    // A failed check returns from this helper alone; the calling case carries on, already marked
    // as failed.
    QVERIFY(result.finished);
    QVERIFY2(result.exitCode == 0, qPrintable(arguments + QLatin1Char(' ') + result.errors()));
}

void sysctl(const QString& key, const QString& value)
{
    // The dots become slashes: net.ipv6.conf.tn-a.addr_gen_mode is written at
    // /proc/sys/net/ipv6/conf/tn-a/addr_gen_mode. An interface name with a dot in it would be
    // split too.
    QVERIFY2(writeFile(QStringLiteral("/proc/sys/") + QString(key).replace(QLatin1Char('.'), QLatin1Char('/')),
                       value.toLatin1()),
             qPrintable(key));
}

// A veth pair whose ends make no addresses of their own, so the test decides what each interface holds.
void addPair(const QString& a, const QString& b)
{
    ip(QStringLiteral("link add %1 type veth peer name %2").arg(a, b));
    // Set before the caller brings a link up, since that is when the kernel would add a link-local
    // address of its own.
    sysctl(QStringLiteral("net.ipv6.conf.%1.addr_gen_mode").arg(a), QStringLiteral("1"));
    sysctl(QStringLiteral("net.ipv6.conf.%1.addr_gen_mode").arg(b), QStringLiteral("1"));
}

// The addresses `ip` lists, in its order (the kernel's, as getifaddrs walks it too), loopback left out.
QStringList listedByIp()
{
    const ProcessResult listing =
        runProcess(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show")},
                   ProcessOptions().timeout(10000));
    QStringList addresses;
    static const QRegularExpression line(QStringLiteral(R"(^\d+:\s+(\S+)\s+inet6?\s+([^/\s]+))"));
    for (const QString& text : QString::fromLatin1(listing.out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch() && match.captured(1) != QLatin1String("lo"))
            addresses.append(match.captured(2));
    }
    return addresses;
}

} // namespace

// Each case runs in a fresh network namespace of its own; nothing is sent on the machine's interfaces.
class AddressesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onlyLoopbackGivesNothing();
    void upButNotRunningGivesNothing();
    void bothFamiliesInTheSystemsOrder();
    void linkLocalAddressAsTheSystemWritesIt();
    void interfaceNameIsReadAsUtf8();
};

void AddressesTest::init()
{
    // Skipping from here skips the case about to run, so no case touches the machine's interfaces
    // when the namespaces cannot be entered.
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
}

void AddressesTest::onlyLoopbackGivesNothing()
{
    QCOMPARE(net::activeAddresses(), QStringList());
}

void AddressesTest::upButNotRunningGivesNothing()
{
    addPair(QStringLiteral("tn-up"), QStringLiteral("tn-down"));
    ip(QStringLiteral("addr add 198.18.0.1/24 dev tn-up"));
    // nodad leaves out duplicate address detection, which would hold the address back as tentative
    // for a while.
    ip(QStringLiteral("addr add fd00::1/64 dev tn-up nodad"));
    // With its peer down the interface is up but has no carrier.
    ip(QStringLiteral("link set tn-up up"));
    QCOMPARE(net::activeAddresses(), QStringList());
}

void AddressesTest::bothFamiliesInTheSystemsOrder()
{
    addPair(QStringLiteral("tn-a"), QStringLiteral("tn-b"));
    ip(QStringLiteral("addr add 198.18.0.1/24 dev tn-a"));
    ip(QStringLiteral("addr add fd00::1/64 dev tn-a nodad"));
    ip(QStringLiteral("addr add 198.18.1.2/24 dev tn-b"));
    ip(QStringLiteral("link set tn-a up"));
    ip(QStringLiteral("link set tn-b up"));
    const QStringList expected = listedByIp();
    // Three is what the case added itself: one more would mean that the kernel had made a
    // link-local address.
    QCOMPARE(expected.size(), 3);
    // Bringing up both ends gives carrier, but not necessarily at once, so the comparison is
    // retried.
    QTRY_COMPARE(net::activeAddresses(), expected);
    // Checks the order within tn-a without relying on `ip`. Both addresses are known to be present
    // from the comparison above, so neither index is -1.
    QVERIFY(net::activeAddresses().indexOf(QStringLiteral("198.18.0.1")) <
            net::activeAddresses().indexOf(QStringLiteral("fd00::1")));
}

void AddressesTest::linkLocalAddressAsTheSystemWritesIt()
{
    addPair(QStringLiteral("tn-ll"), QStringLiteral("tn-peer"));
    ip(QStringLiteral("addr add fe80::1234:5678/64 dev tn-ll nodad"));
    ip(QStringLiteral("link set tn-ll up"));
    ip(QStringLiteral("link set tn-peer up"));
    // The scope after % is the interface's name, not its number. The peer is up for carrier but
    // holds no address, so the list has one entry.
    QTRY_COMPARE(net::activeAddresses(), QStringList{QStringLiteral("fe80::1234:5678%tn-ll")});
}

void AddressesTest::interfaceNameIsReadAsUtf8()
{
    // Three characters but four bytes, as é takes two in UTF-8: read byte by byte as Latin-1, the
    // name would come out one character longer and not match.
    const QString name = QString::fromUtf8("v\u00e90");
    addPair(name, QStringLiteral("tn-v0"));
    ip(QStringLiteral("addr add fe80::42/64 dev %1 nodad").arg(name));
    ip(QStringLiteral("link set %1 up").arg(name));
    ip(QStringLiteral("link set tn-v0 up"));
    QTRY_COMPARE(net::activeAddresses(), QStringList{QStringLiteral("fe80::42%") + name});
}

QTEST_GUILESS_MAIN(AddressesTest)
#include "test_addresses.moc"
