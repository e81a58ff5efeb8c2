// The emulator's --card loader: a file of any content, under each kind of
// name, loads as a card or is refused with a reason; a loaded card holds every
// byte the file knows and a fresh card's byte everywhere else.
#include "card/FactoryCard.h"
#include "fuzz/FuzzCheck.h"
#include "sim/CardFile.h"
#include "sim/EmulatorOptions.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using kavrel::card::BlockCount;
using kavrel::card::BlockSize;
using kavrel::card::CardImage;
using kavrel::card::DumpFormat;
using kavrel::card::DumpLoad;
using kavrel::card::FactoryCard;
using kavrel::card::ImageSize;
using kavrel::sim::Card;
using kavrel::sim::CardFileFormat;
using kavrel::sim::DefaultUid;
using kavrel::sim::ReadCardFile;

namespace {

QString folder;
// Every format by its extension, and a name that tells none.
const char *const Names[] = {"card.mct", "card.json", "card.bin", "card.eml", "card.img"};

void check(const QString &path, const QByteArray &bytes, const CardImage &factory)
{
    const DumpLoad loaded = ReadCardFile(path);
    FUZZ_CHECK(loaded.ok() == loaded.message().isEmpty());
    // Raw bytes are a whole card or its sectors 0-15.
    if (CardFileFormat(path) == DumpFormat::Binary)
        FUZZ_CHECK(loaded.ok() == (bytes.size() == ImageSize || bytes.size() == 64 * BlockSize));
    if (!loaded.ok())
        return;
    const CardImage &dump = loaded.value();
    const QByteArray image = Card(dump, DefaultUid).image();
    const QByteArray known = dump.bytes();
    const QByteArray fresh = factory.bytes();
    FUZZ_CHECK(image.size() == ImageSize);
    for (int block = 0; block < BlockCount; ++block) {
        for (int position = 0; position < BlockSize; ++position) {
            const int at = block * BlockSize + position;
            FUZZ_CHECK(image[at] == (dump.known(block, position) ? known[at] : fresh[at]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Under $TMPDIR, which scripts/fuzz points into its build folder.
    QByteArray path = QFile::encodeName(QDir::tempPath()) + "/kavrel-fuzz-XXXXXX";
    if (!mkdtemp(path.data()))
        std::abort();
    folder = QFile::decodeName(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const CardImage factory = FactoryCard(DefaultUid);
    for (const char *name : Names) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        {
            QFile file(path);
            FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            FUZZ_CHECK(file.write(bytes) == bytes.size());
        }
        check(path, bytes, factory);
    }
    return 0;
}
