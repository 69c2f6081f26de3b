/*
 * Picks one IPv4 address of this computer and returns it as dotted text, or an empty string when
 * the host name cannot be had or looked up. GetLocalIP gathers the addresses of the name and of
 * the interfaces, and choose decides between them. Addresses travel as 32-bit numbers in host byte
 * order, which the shifts in dotted and isLoopback rely on.
 */
#include "LocalIp.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LocalIp {

QString dotted(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

bool isLoopback(quint32 address) {
    return (address >> 24) == 127;
}

QString choose(const QList<quint32>& lookedUp, const QList<quint32>& interfaces) {
    if (lookedUp.isEmpty())
        return {};
    if (!isLoopback(lookedUp.first()))
        return dotted(lookedUp.first());
    // Debian maps the host name to 127.0.1.1: no other computer reaches us there.
    for (quint32 address : interfaces) {
        if (!isLoopback(address))
            return dotted(address);
    }
    return {};
}

QList<quint32> lookUp(const QByteArray& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.constData(), nullptr, &hints, &found) != 0)
        return {};
    QList<quint32> addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            addresses.append(ntohl(ipv4->sin_addr.s_addr));
        }
    }
    freeaddrinfo(found);
    return addresses;
}

QList<quint32> interfaceAddresses() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    QList<quint32> addresses;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            (entry->ifa_flags & IFF_UP)) {
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            addresses.append(ntohl(ipv4->sin_addr.s_addr));
        }
    }
    freeifaddrs(interfaces);
    return addresses;
}

} // namespace LocalIp

QString GetLocalIP() {
    // The host name in 32 bytes with its terminating zero; a longer name counts as a failure.
    char hostName[32] = {};
    // A name cut short may come back without its terminating zero, so one is looked for before the
    // array is read as a string.
    if (gethostname(hostName, sizeof hostName) != 0 ||
        std::memchr(hostName, '\0', sizeof hostName) == nullptr)
        return {};
    return LocalIp::choose(LocalIp::lookUp(QByteArray(hostName)), LocalIp::interfaceAddresses());
}
