#include "station/CardOwnKeys.h"

using kavrel::card::Key;
using kavrel::card::Uid;
using kavrel::issuing::DiversifiedKey;
using kavrel::issuing::KeyType;
using kavrel::issuing::MasterKey;
using kavrel::reader::SearchKeys;

namespace kavrel::station {

SearchKeys WithOwnKeys(const QList<Key> &shared, const MasterKey &master, const Uid &uid, const QList<int> &sectors,
                       const QByteArray &system)
{
    SearchKeys keys{shared, {}};
    const QByteArray uidBytes = QByteArray::fromHex(uid.hex());
    for (const int sector : sectors)
        keys.ofSector.insert(sector, {DiversifiedKey(master, uidBytes, sector, KeyType::A, system)});
    return keys;
}

} // namespace kavrel::station
