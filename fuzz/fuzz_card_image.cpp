// The emulator's --card loader: a file of any content loads as a card of
// exactly its bytes, or is refused with a reason.
#include "CardImageFile.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString imagePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Under $TMPDIR, which scripts/fuzz points into its build folder.
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kavrel-fuzz-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    imagePath = QFile::decodeName(folder) + QStringLiteral("/card.img");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(imagePath);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    QString error;
    const auto card = LoadCardImage(imagePath, &error);
    FUZZ_CHECK(card.has_value() == (bytes.size() == Card::ImageSize));
    FUZZ_CHECK(card.has_value() == error.isEmpty());
    if (card) {
        FUZZ_CHECK(card->image() == bytes);
        FUZZ_CHECK(card->uid() == bytes.left(Card::UidSize));
    }
    return 0;
}
