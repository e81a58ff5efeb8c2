#include "link/PortUrl.h"

#include "link/LineMode.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace kavrel::link {

namespace {

const QString SchemeMark = QStringLiteral("://");

QString refusal(const QString &text, const QString &what)
{
    return QStringLiteral("\"%1\": %2; write tcp://HOST:PORT or rfc2217://HOST:PORT, e.g. rfc2217://192.168.1.20:7001")
        .arg(text, what);
}

bool isHostName(const QString &host)
{
    if (!QHostAddress(host).isNull())
        return true;
    QUrl check;
    check.setHost(host, QUrl::StrictMode);
    return check.isValid() && !check.host().isEmpty() && !host.contains(QLatin1Char('/'));
}

} // namespace

bool IsPortUrl(const QString &devicePath)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(devicePath).hasMatch();
}

ParsedPortUrl ParsePortUrl(const QString &text)
{
    const qsizetype mark = text.indexOf(SchemeMark);
    if (mark < 0 || !IsPortUrl(text))
        return {std::nullopt, refusal(text, QStringLiteral("not a URL"))};
    const QString scheme = text.left(mark).toLower();
    PortUrl url;
    if (scheme == QLatin1String("tcp"))
        url.scheme = PortScheme::Tcp;
    else if (scheme == QLatin1String("rfc2217"))
        url.scheme = PortScheme::Rfc2217;
    else
        return {std::nullopt, refusal(text, QStringLiteral("unknown scheme \"%1\"").arg(text.left(mark)))};

    const QString rest = text.mid(mark + SchemeMark.size());
    qsizetype colon = -1;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {std::nullopt, refusal(text, QStringLiteral("the IPv6 address has no closing ]"))};
        url.host = rest.mid(1, close - 1);
        if (close + 1 < rest.size() && rest.at(close + 1) != QLatin1Char(':'))
            return {std::nullopt, refusal(text, QStringLiteral("a port must follow the IPv6 address after a colon"))};
        colon = close + 1 < rest.size() ? close + 1 : -1;
    } else {
        colon = rest.lastIndexOf(QLatin1Char(':'));
        url.host = colon < 0 ? rest : rest.left(colon);
    }
    if (url.host.isEmpty())
        return {std::nullopt, refusal(text, QStringLiteral("no host"))};
    if (colon < 0)
        return {std::nullopt, refusal(text, QStringLiteral("no port"))};
    const QString portText = rest.mid(colon + 1);
    if (portText.isEmpty())
        return {std::nullopt, refusal(text, QStringLiteral("no port"))};
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(portText).hasMatch())
        return {std::nullopt, refusal(text, QStringLiteral("port \"%1\" is not a number").arg(portText))};
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return {std::nullopt, refusal(text, QStringLiteral("port %1 is out of range 1-65535").arg(portText))};
    url.port = quint16(port);
    if (!isHostName(url.host))
        return {std::nullopt, refusal(text, QStringLiteral("\"%1\" is no host name or address").arg(url.host))};
    return {url, {}};
}

QString PortUrlText(const PortUrl &url)
{
    const QString scheme = url.scheme == PortScheme::Tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217");
    const QString host = url.host.contains(QLatin1Char(':')) ? '[' + url.host + ']' : url.host;
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(url.port);
}

QString PortUrlSummary(const QString &text)
{
    const ParsedPortUrl parsed = ParsePortUrl(text);
    if (!parsed.url)
        return QStringLiteral("malformed URL: ") + parsed.problem;
    const QString kind = parsed.url->scheme == PortScheme::Rfc2217
        ? QStringLiteral("RFC 2217, line set to ") + LineModeText(ReaderLineMode)
        : QStringLiteral("raw TCP, line as the server set it");
    return QStringLiteral("reader on host %1, port %2 (%3)").arg(parsed.url->host).arg(parsed.url->port).arg(kind);
}

} // namespace kavrel::link
