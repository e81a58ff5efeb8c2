#pragma once

#include "result/Result.h"

#include <QString>

namespace kavrel::records {

// Where the records go, as the operator names it:
//   sqlite:PATH                                      a file on this station
//   postgresql://[USER@]HOST[:PORT]/DATABASE[?sslmode=MODE]   a server several stations share
//                                                    (postgres:// too)
//   none                                             no records
// A password never stands in the URL: libpq takes it from PGPASSWORD or
// ~/.pgpass, so it is on no command line and in no settings file.
struct StoreUrl {
    enum class Kind { None, Sqlite, Postgresql };

    Kind kind = Kind::None;
    QString path; // Sqlite: the file, absolute
    QString user; // Postgresql: empty lets libpq choose (PGUSER, else the login name)
    QString host;
    int port = 0; // 0 lets libpq choose (PGPORT, else 5432)
    QString database;
    QString sslMode; // empty lets libpq choose (PGSSLMODE, else prefer)

    // Refused (FailureKind::Input), saying what is wrong and the forms
    // taken, for an unknown scheme, a missing host or database, a bad port, a
    // password, or a query other than sslmode. A relative PATH is taken from
    // the current folder and ~/ from the home folder.
    static result::Result<StoreUrl> Parse(const QString &text);

    // sqlite:$XDG_DATA_HOME/kavrel-m1/records.sqlite (~/.local/share/...);
    // its folder is made when the store is first opened.
    static StoreUrl Default();

    bool isNone() const { return kind == Kind::None; }

    // The URL for messages and listings; it never holds a password.
    QString display() const;
};

} // namespace kavrel::records
