#pragma once

#include <QString>

// This computer's IPv4 address as dotted decimal text: the host name looked up, a loopback
// answer passed over for the first non-loopback IPv4 address of the interfaces; the empty text
// on any failure.
QString GetLocalIP();
