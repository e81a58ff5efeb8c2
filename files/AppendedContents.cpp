#include "files/AppendedContents.h"

#include "files/BoundedRead.h"
#include "files/RegularFile.h"

#include <QFile>
#include <QJsonDocument>

using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::Refused;
using kavrel::result::Result;

namespace kavrel::files {

namespace {

// Longer than any record this system writes; a longer line is read in
// pieces, and its first piece is no record of ours.
constexpr qint64 LinePieceBytes = 64 * 1024;

} // namespace

Result<AppendedContents> ReadAppendedContents(const QString &path)
{
    if (const Check regular = CheckRegularFile(path, FileUse::Replace); !regular.ok())
        return regular.failure();
    QFile file(path);
    if (!file.exists())
        return AppendedContents{};
    if (!file.open(QIODevice::ReadOnly))
        return UnreadableFailure(path, file.errorString());
    AppendedContents contents;
    for (int number = 1; !file.atEnd(); ++number) {
        QByteArray line = file.readLine(LinePieceBytes);
        if (line.isEmpty() && file.error() != QFileDevice::NoError)
            return UnreadableFailure(path, file.errorString());
        if (line.trimmed().isEmpty())
            continue;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        contents.firstLine = line;
        contents.firstLineNumber = number;
        break;
    }
    if (file.size() > 0 && file.seek(file.size() - 1))
        contents.endsWithNewline = file.read(1) == "\n";
    return contents;
}

Failure NotARecordOf(const QString &path, const AppendedContents &contents, const QString &whose, const QString &why)
{
    return Refused(
        QStringLiteral("%1:%2: not a record of %3 (%4); nothing was added. Name a new file, or one this tool began")
            .arg(path)
            .arg(contents.firstLineNumber)
            .arg(whose, why));
}

Result<QJsonObject> JsonLinesHead(const QString &path, const AppendedContents &contents, const QStringList &fields,
                                  const QString &whose)
{
    if (contents.blank())
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(contents.firstLine);
    if (!document.isObject())
        return NotARecordOf(path, contents, whose, QStringLiteral("not a JSON object"));
    const QJsonObject head = document.object();
    for (const QString &field : fields)
        if (!head.contains(field))
            return NotARecordOf(path, contents, whose, QStringLiteral("no field \"%1\"").arg(field));
    return head;
}

} // namespace kavrel::files
