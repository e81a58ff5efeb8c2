#pragma once

#include "issuing/IssueFields.h"
#include "result/Result.h"

#include <QByteArray>
#include <QString>

namespace kavrel::issuing {

// The fields file of a card issuing job, JSON, checked whole before anything
// is made:
//
//   {"fields": [
//      {"block": "1:0", "offset": 0, "length": 16, "encoding": "ascii", "from": "employee"},
//      {"block": "1:1", "offset": 0, "length": 4, "encoding": "uint", "from": "sequence", "first": 1000},
//      {"block": "1:2", "offset": 0, "length": 4, "encoding": "hex", "from": "uid"},
//      {"value": "2:0", "from": "balance"}],
//    "diversify": {"masterKeyFile": "site.key", "sectors": "1-2", "keys": "A", "system": "4B41"}}
//
// A refusal names the file, the key ("fields[2].length") and why. Fields lie
// in data blocks other than block 0, each byte in one field at most.
result::Result<IssueFields> ParseFieldsFile(const QByteArray &contents, const QString &fileName);
result::Result<IssueFields> LoadFieldsFile(const QString &path);
// The file's bytes as LoadFieldsFile reads them, for a caller that keeps them.
result::Result<QByteArray> ReadFieldsFile(const QString &path);

// The master key file the fields file at fieldsPath names: a relative name
// is taken from the fields file's folder, as the file was written beside it.
QString MasterKeyFilePath(const KeyDiversifying &keys, const QString &fieldsPath);

} // namespace kavrel::issuing
