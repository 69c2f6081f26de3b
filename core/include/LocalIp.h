#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// This computer's IPv4 address as dotted decimal text: the host name looked up, a loopback
// answer passed over for the first non-loopback IPv4 address of the interfaces; the empty text
// on any failure.
QString GetLocalIP();

// The pieces of GetLocalIP. An address is a quint32 in host byte order (127.0.0.1 is 0x7f000001).
namespace LocalIp {
// Four decimal numbers without leading zeros, joined by ".".
QString dotted(quint32 address);
bool isLoopback(quint32 address);
// The first looked-up address unless it is loopback; then the first non-loopback interface
// address; the empty text when there is none.
QString choose(const QList<quint32>& lookedUp, const QList<quint32>& interfaces);
// The IPv4 addresses of `hostName`, in the resolver's order; empty when it has none.
QList<quint32> lookUp(const QByteArray& hostName);
// The IPv4 addresses of the interfaces that are up, in the system's order.
QList<quint32> interfaceAddresses();
} // namespace LocalIp
