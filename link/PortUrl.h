#pragma once

#include <QString>

#include <optional>

namespace kavrel::link {

// A reader on another machine, served over TCP by ser2net: tcp://HOST:PORT
// carries the bytes as they are (the line settings are the server's);
// rfc2217://HOST:PORT sets the line through the telnet COM-PORT option.

enum class PortScheme { Tcp, Rfc2217 };

struct PortUrl {
    PortScheme scheme = PortScheme::Tcp;
    QString host; // without the brackets of an IPv6 address
    quint16 port = 0;
};

struct [[nodiscard]] ParsedPortUrl {
    std::optional<PortUrl> url;
    QString problem; // what is wrong and how to write it; empty for a URL
};

// True for a device path that is meant as a URL (it has a scheme, "xyz://"),
// whether or not the URL is a good one.
bool IsPortUrl(const QString &devicePath);

ParsedPortUrl ParsePortUrl(const QString &text);

// "tcp://HOST:PORT", IPv6 hosts in brackets.
QString PortUrlText(const PortUrl &url);

// What a URL stands for, as the port list and the tool's ports list show it:
// "reader on host H, port P (RFC 2217, line set to 115200 8N1)", or what is
// wrong with it.
QString PortUrlSummary(const QString &text);

} // namespace kavrel::link
