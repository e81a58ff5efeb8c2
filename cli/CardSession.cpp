#include "cli/CardSession.h"

#include "cli/CardUid.h"
#include "cli/ReaderChoice.h"
#include "reader/ReaderSession.h"

using kavrel::card::Uid;
using kavrel::link::ReaderLink;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Result;

namespace kavrel::cli {

Check WithReader(const CommonOptions &options, Output &out, const std::function<Check(ReaderLink &)> &work)
{
    ReaderLink link;
    if (const Check opened = OpenReader(options, out, link); !opened.ok())
        return opened;
    return work(link);
}

Check WithSession(const CommonOptions &options, Output &out, const std::function<Check(ReaderSession &)> &work)
{
    return WithReader(options, out, [&work](ReaderLink &link) {
        ReaderSession session(link);
        return work(session);
    });
}

Check WithCardSession(const CommonOptions &options, Output &out,
                      const std::function<Check(ReaderSession &, const Uid &uid)> &work)
{
    return WithSession(options, out, [&](ReaderSession &session) -> Check {
        const Result<Uid> uid = NameCard(session, out);
        if (!uid.ok())
            return uid.failure();
        return work(session, uid.value());
    });
}

} // namespace kavrel::cli
