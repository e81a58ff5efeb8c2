#include "records/StoreUrl.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

using kavrel::result::Failure;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::records {

namespace {

const QStringList SslModes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// What was given, with the password of USER:PASSWORD@ left out and the value
// of a query setting whose name holds "pass" hidden, so that a refused URL
// never shows a password.
QString withoutPassword(const QString &text)
{
    static const QRegularExpression userPassword(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:]*):.*@"));
    static const QRegularExpression passwordSetting(QStringLiteral("([?&][^=&#]*pass[^=&#]*=)[^&#]*"),
                                                    QRegularExpression::CaseInsensitiveOption);
    QString shown = text;
    return shown.replace(userPassword, QStringLiteral("\\1@")).replace(passwordSetting, QStringLiteral("\\1***"));
}

Failure refusal(const QString &text, const QString &why)
{
    return Refused(QStringLiteral("records store \"%1\": %2; use sqlite:PATH, "
                                  "postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=MODE] or none")
                       .arg(withoutPassword(text), why));
}

Result<StoreUrl> parseSqlite(const QString &text, const QString &rest)
{
    if (rest.isEmpty())
        return refusal(text, QStringLiteral("the file's path is missing after sqlite:"));
    QString path = rest;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    StoreUrl url;
    url.kind = StoreUrl::Kind::Sqlite;
    url.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return url;
}

Result<StoreUrl> parsePostgresql(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^postgres(?:ql)?://(?:([^@/?#]*)@)?(\\[[^\\]/?#]*\\]|[^:/"
                                                        "?#\\[\\]]*)(?::([^/?#]*))?(?:/([^?#]*))?(?:\\?([^#]*))?$"));
    const QRegularExpressionMatch parts = form.match(text);
    if (!parts.hasMatch())
        return refusal(text, QStringLiteral("not a PostgreSQL URL"));
    const QString userInfo = parts.captured(1);
    if (userInfo.contains(QLatin1Char(':')))
        return refusal(text, QStringLiteral("a password does not go in the URL; put it in ~/.pgpass or PGPASSWORD"));
    StoreUrl url;
    url.kind = StoreUrl::Kind::Postgresql;
    url.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
    url.host = parts.captured(2);
    if (url.host.startsWith(QLatin1Char('[')))
        url.host = url.host.mid(1, url.host.size() - 2);
    if (url.host.isEmpty())
        return refusal(text, QStringLiteral("the server's host is missing"));
    if (parts.hasCaptured(3)) {
        bool isNumber = false;
        url.port = parts.captured(3).toInt(&isNumber);
        if (!isNumber || url.port < 1 || url.port > 65535)
            return refusal(text,
                           QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(parts.captured(3)));
    }
    url.database = QUrl::fromPercentEncoding(parts.captured(4).toUtf8());
    if (url.database.isEmpty() || url.database.contains(QLatin1Char('/')))
        return refusal(text, QStringLiteral("name one database after the host, as in postgresql://HOST/DATABASE"));
    const QString query = parts.captured(5);
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key != QLatin1String("sslmode"))
            return refusal(text, QStringLiteral("\"%1\" is not taken; the URL's only setting is sslmode").arg(key));
        if (!SslModes.contains(value))
            return refusal(
                text, QStringLiteral("sslmode \"%1\" is none of %2").arg(value, SslModes.join(QStringLiteral(", "))));
        url.sslMode = value;
    }
    return url;
}

} // namespace

Result<StoreUrl> StoreUrl::Parse(const QString &given)
{
    const QString text = given.trimmed();
    if (text.isEmpty())
        return refusal(text, QStringLiteral("empty"));
    if (text == QLatin1String("none"))
        return StoreUrl{};
    if (text.startsWith(QLatin1String("sqlite:")))
        return parseSqlite(text, text.mid(int(qstrlen("sqlite:"))));
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return parsePostgresql(text);
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    if (const QRegularExpressionMatch match = scheme.match(text); match.hasMatch())
        return refusal(text, QStringLiteral("no store of the kind \"%1\"").arg(match.captured(1)));
    return refusal(text, QStringLiteral("not a store URL"));
}

StoreUrl StoreUrl::Default()
{
    StoreUrl url;
    url.kind = Kind::Sqlite;
    url.path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/kavrel-m1/records.sqlite");
    return url;
}

QString StoreUrl::display() const
{
    switch (kind) {
    case Kind::None:
        return QStringLiteral("none");
    case Kind::Sqlite:
        return QStringLiteral("sqlite:") + path;
    case Kind::Postgresql:
        break;
    }
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port != 0)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(database));
    if (!sslMode.isEmpty())
        text += QStringLiteral("?sslmode=") + sslMode;
    return text;
}

} // namespace kavrel::records
