#pragma once

#include "card/Uid.h"
#include "cli/CommonOptions.h"
#include "cli/ProgressBar.h"
#include "reader/KeySearch.h"
#include "result/Result.h"

#include <QString>

#include <functional>

namespace kavrel::link {
class ReaderLink;
}
namespace kavrel::reader {
class ReaderSession;
}

namespace kavrel::cli {

class Output;

// The one way a command of the tool runs on the reader: the port opened from
// the shared options (--port, --com, or the port of the last link), the line
// brought in step, SIGINT and SIGTERM ending any wait on it; then the
// command's work, whose result is the run's.

// The reader's link, for work that makes sessions of its own (a batch).
// out takes what is said on the way (a setting that names no port).
result::Check WithReader(const CommonOptions &options, Output &out,
                         const std::function<result::Check(link::ReaderLink &)> &work);
// A session on the reader.
result::Check WithSession(const CommonOptions &options, Output &out,
                          const std::function<result::Check(reader::ReaderSession &)> &work);
// A session, and the card in the field named first (NameCard): the work
// gets its UID, and the session expects that card.
result::Check WithCardSession(const CommonOptions &options, Output &out,
                              const std::function<result::Check(reader::ReaderSession &, const card::Uid &uid)> &work);
// WithCardSession for work over the whole card: a progress bar on standard
// error (when that is a terminal) while the run goes, cleared before the
// report of what it did.
template<typename Run, typename Report>
result::Check WithWholeCardRun(const CommonOptions &options, Output &out, const QString &label, Run run, Report report)
{
    return WithCardSession(options, out, [&](reader::ReaderSession &session, const card::Uid &uid) {
        auto done = [&] {
            ProgressBar bar(label);
            return run(session, reader::ProgressCallback([&bar](int step, int total) { bar.show(step, total); }));
        }();
        return report(session, uid, done);
    });
}

} // namespace kavrel::cli
