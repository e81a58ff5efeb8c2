#include "selftest/ReportTarget.h"

#include "files/RegularFile.h"

#include <QFileInfo>

using kavrel::files::CheckWritableTarget;
using kavrel::result::Check;
using kavrel::result::Failure;
using kavrel::result::FailureKind;

namespace kavrel::selftest {

Check CheckReportTarget(const QString &path, const QString &what)
{
    if (const Check target = CheckWritableTarget(path); !target.ok())
        return Failure{FailureKind::File, QStringLiteral("%1 %2").arg(what, target.message())};
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable())
        return Failure{FailureKind::File,
                       QStringLiteral("%1 %2: the file is not writable for this user; make it "
                                      "writable or name another")
                           .arg(what, path)};
    return {};
}

} // namespace kavrel::selftest
