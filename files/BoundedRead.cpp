#include "files/BoundedRead.h"

#include "files/RegularFile.h"

#include <QFile>

#include <algorithm>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::files {

namespace {

// Read a piece at a time, so that a small file costs little memory however
// large the limit.
constexpr qint64 ChunkBytes = 64 * 1024;

} // namespace

Failure TooLargeFailure(const QString &name, qint64 size, qint64 maxBytes, const QString &tooLarge)
{
    return {FailureKind::Input,
            QStringLiteral("%1: %2 bytes, more than %3 (at most %4)").arg(name).arg(size).arg(tooLarge).arg(maxBytes)};
}

Failure UnreadableFailure(const QString &name, const QString &reason)
{
    return {FailureKind::File, QStringLiteral("%1: cannot be read: %2").arg(name, reason)};
}

Result<QByteArray> ReadBounded(const QString &path, qint64 maxBytes, const QString &tooLarge)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Read); !regular.ok())
        return regular.failure();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnreadableFailure(path, file.errorString());
    // Said before anything is read, with the size the file has.
    if (file.size() > maxBytes)
        return TooLargeFailure(path, file.size(), maxBytes, tooLarge);
    return ReadBounded(file, path, maxBytes, tooLarge);
}

Result<QByteArray> ReadBounded(QIODevice &device, const QString &name, qint64 maxBytes, const QString &tooLarge)
{
    // One byte more than the limit tells a device that holds more.
    QByteArray contents;
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    while (contents.size() <= maxBytes) {
        const qint64 got = device.read(chunk.data(), std::min<qint64>(chunk.size(), maxBytes + 1 - contents.size()));
        if (got < 0)
            return UnreadableFailure(name, device.errorString());
        if (got == 0)
            break;
        contents.append(chunk.constData(), got);
    }
    if (contents.size() > maxBytes)
        return TooLargeFailure(name, contents.size(), maxBytes, tooLarge);
    return contents;
}

} // namespace kavrel::files
