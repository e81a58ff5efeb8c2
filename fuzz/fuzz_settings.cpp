// The settings reader on a settings file of any content: the key and the tail
// come back as exactly 12 and 20 upper-case hexadecimal digits, and the port
// is one of the COM ports unless the reader says it is not, whatever the file
// holds.
#include "config/ComPorts.h"
#include "config/Settings.h"
#include "fuzz/FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using kavrel::config::LastComPort;
using kavrel::config::LoadOperatorSettings;
using kavrel::config::OperatorSettings;
using kavrel::config::PortPathSetting;
using kavrel::config::SettingsFilePath;

namespace {

bool upperHex(const QString &text, int digits)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]*$"));
    return text.size() == digits && hex.match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A folder of its own under $TMPDIR (scripts/fuzz points that into its
    // build folder), so no run touches the operator's settings.
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kavrel-fuzz-XXXXXX";
    if (!mkdtemp(folder.data()) || setenv("XDG_CONFIG_HOME", folder.constData(), 1) != 0)
        std::abort();
    QDir().mkpath(QFileInfo(SettingsFilePath()).path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        QFile file(SettingsFilePath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const OperatorSettings settings = LoadOperatorSettings();
    FUZZ_CHECK(upperHex(settings.defaultKey, 12));
    FUZZ_CHECK(upperHex(settings.trailerTail, 20));
    // The tool opens scanCommNo's port whenever unlistedScanCommNo is empty.
    FUZZ_CHECK(!settings.unlistedScanCommNo.isEmpty()
               || (settings.scanCommNo >= 1 && settings.scanCommNo <= LastComPort));
    for (int portNo = 1; portNo <= LastComPort; ++portNo)
        PortPathSetting(portNo);
    return 0;
}
