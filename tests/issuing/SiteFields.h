#pragma once

#include <QByteArray>

// The fields file of a site that issues badges: a name, a sequence number,
// the card's UID and a balance, and keys A of sectors 1-2 of each card its own.
inline const QByteArray SiteFields = R"({"fields": [
   {"block": "1:0", "offset": 0, "length": 16, "encoding": "ascii", "from": "employee"},
   {"block": "1:1", "offset": 0, "length": 4,  "encoding": "uint",  "from": "sequence", "first": 1000},
   {"block": "1:2", "offset": 0, "length": 4,  "encoding": "hex",   "from": "uid"},
   {"value": "2:0", "from": "balance"}],
  "diversify": {"masterKeyFile": "site.key", "sectors": "1-2", "keys": "A", "system": "4B41"}})";
