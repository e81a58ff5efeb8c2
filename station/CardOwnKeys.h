#pragma once

#include "card/FixedBytes.h"
#include "card/Uid.h"
#include "issuing/KeyDiversification.h"
#include "reader/KeySearch.h"

#include <QByteArray>
#include <QList>

namespace kavrel::station {

// The keys a job tries on a card: shared ones, which any sector may have,
// and the card's own keys A of the sectors, diversified from the master key
// with the card's UID and the system bytes.
reader::SearchKeys WithOwnKeys(const QList<card::Key> &shared, const issuing::MasterKey &master, const card::Uid &uid,
                               const QList<int> &sectors, const QByteArray &system);

} // namespace kavrel::station
