#include "records/Revocation.h"

#include "records/Csv.h"
#include "records/Record.h"

using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::records {

QString RevocationText(const Revocation &revocation)
{
    return QStringLiteral("card %1 was revoked on %2 UTC at %3 by %4: %5")
        .arg(revocation.uid, revocation.revokedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")), revocation.station,
             revocation.operatorName, revocation.reason);
}

QJsonObject RevocationJson(const Revocation &revocation)
{
    return QJsonObject{{"uid", revocation.uid},
                       {"revokedAt", TimeText(revocation.revokedAt)},
                       {"reason", revocation.reason},
                       {"station", revocation.station},
                       {"operator", revocation.operatorName}};
}

QStringList RevocationCsvHeader()
{
    return {"uid", "revokedAt", "reason", "station", "operator"};
}

QStringList RevocationCsvRow(const Revocation &revocation)
{
    return {revocation.uid, TimeText(revocation.revokedAt), revocation.reason, revocation.station,
            revocation.operatorName};
}

Result<qint64> WriteHotList(const QList<Revocation> &revocations, const QString &path, ExportFormat format)
{
    return WriteExport(path, QStringLiteral("the hot list"), [&](const ExportSink &put) -> Result<qint64> {
        if (format == ExportFormat::Csv)
            if (const Check header = put(CsvLine(RevocationCsvHeader())); !header.ok())
                return header.failure();
        for (const Revocation &revocation : revocations)
            if (const Check written = put(ExportLine(format, RevocationCsvRow(revocation), RevocationJson(revocation)));
                !written.ok())
                return written.failure();
        return qint64(revocations.size());
    });
}

} // namespace kavrel::records
