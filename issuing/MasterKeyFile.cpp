#include "issuing/MasterKeyFile.h"

#include "card/HexText.h"
#include "files/BoundedRead.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

using kavrel::card::IsHexDigit;
using kavrel::files::ReadBounded;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::issuing {

namespace {

// A key file of more than this is no key file; it is not read further.
constexpr qint64 LongestKeyFile = 256;

Failure refused(const QString &path, const QString &why)
{
    return Refused(QStringLiteral("master key file %1: %2").arg(path, why));
}

} // namespace

QString MasterKeyId(const MasterKey &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.bytes(), QCryptographicHash::Sha256).toHex().left(8));
}

Result<LoadedMasterKey> LoadMasterKeyFile(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return Failure{FailureKind::File,
                       QStringLiteral("master key file %1: cannot be read: %2").arg(path, qt_error_string(errno))};
    if (!S_ISREG(info.st_mode))
        return Failure{FailureKind::File, QStringLiteral("master key file %1: not a regular file").arg(path)};
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return refused(path,
                       QStringLiteral("others than its owner may read or change it (mode %1); the master key "
                                      "opens every card of the site: chmod 600 %2")
                           .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'))
                           .arg(path));
    const Result<QByteArray> contents = ReadBounded(path, LongestKeyFile, QStringLiteral("a master key file may hold"));
    if (!contents.ok())
        return contents.failure();
    const QByteArray text = contents.value().trimmed();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!IsHexDigit(text.at(i)))
            return refused(path,
                           QStringLiteral("character %1 is not a hexadecimal digit; the file holds the key "
                                          "alone, 32 hexadecimal digits")
                               .arg(i + 1));
    const auto key = MasterKey::FromHex(text);
    if (!key)
        return refused(path, QStringLiteral("%1 hexadecimal digits; a master key is 32").arg(text.size()));
    return LoadedMasterKey{*key, MasterKeyId(*key)};
}

} // namespace kavrel::issuing
