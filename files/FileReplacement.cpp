#include "files/FileReplacement.h"

#include "files/RegularFile.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;
using kavrel::result::Result;

namespace kavrel::files {

FileReplacement::FileReplacement(const QString &path)
    : path_(path)
    , file_(path)
{}

Result<std::unique_ptr<FileReplacement>> FileReplacement::Begin(const QString &path)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    std::unique_ptr<FileReplacement> replacement(new FileReplacement(path));
    // Unbuffered, so that every write reaches the system at once and its
    // failure is seen there: a buffer flushed only by commit() would fail
    // unseen and the short file would be renamed over the old one.
    if (!replacement->file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return replacement->failed(replacement->file_.errorString());
    return replacement;
}

Check FileReplacement::write(QByteArrayView bytes)
{
    if (failure_)
        return *failure_;
    // A write cut short (a disk that fills part way) says no reason; the
    // write of the rest fails and says it.
    while (!bytes.isEmpty()) {
        const qint64 written = file_.write(bytes.data(), bytes.size());
        if (written <= 0)
            return failed(file_.errorString());
        bytes = bytes.sliced(written);
    }
    return {};
}

Check FileReplacement::commit()
{
    if (failure_)
        return *failure_;
    // On disk before the rename, so that a crash leaves the old file or the
    // whole new one, never an empty one under the old name.
    if (::fsync(file_.handle()) != 0)
        return failed(qt_error_string(errno));
    if (!file_.commit())
        return failed(file_.errorString());
    return {};
}

Failure FileReplacement::failed(const QString &reason)
{
    failure_ = Failure{FailureKind::File, QStringLiteral("%1: cannot be written: %2").arg(path_, reason)};
    file_.cancelWriting();
    return *failure_;
}

Check ReplaceFile(const QString &path, QByteArrayView bytes)
{
    Result<std::unique_ptr<FileReplacement>> begun = FileReplacement::Begin(path);
    if (!begun.ok())
        return begun.failure();
    const std::unique_ptr<FileReplacement> replacement = std::move(begun).value();
    if (const Check written = replacement->write(bytes); !written.ok())
        return written;
    return replacement->commit();
}

} // namespace kavrel::files
