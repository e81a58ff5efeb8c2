#pragma once

#include "records/StoreUrl.h"
#include "result/Result.h"

#include <QString>

namespace kavrel::station {

// What a front end takes from the settings and the system when the operator
// gives nothing: the records store, the station's name and the operator's.

// The Records setting, else StoreUrl::Default(). Refused, naming the
// settings file, when the setting is malformed.
result::Result<records::StoreUrl> StoreUrlFromSettings();

// A name the operator gave, as records and reports carry it. Refused
// ("character 2 is \x01, which ...") when it holds a character a terminal or
// a report cannot show as it is; the front end says where it was given.
result::Result<QString> GivenName(const QString &name);

// The host name and the login name, with any such character escaped.
QString SystemStationName();
QString SystemOperatorName();

} // namespace kavrel::station
