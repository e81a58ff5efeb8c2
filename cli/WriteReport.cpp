#include "cli/WriteReport.h"

#include "card/CardGeometry.h"
#include "cli/Output.h"

using kavrel::card::Block;
using kavrel::card::SectorOfBlock;
using kavrel::reader::ReaderAnswer;
using kavrel::reader::ReaderSession;
using kavrel::result::Check;
using kavrel::result::Failure;

namespace kavrel::cli {

Check WriteFailure(ReaderSession &session, const ReaderAnswer<Block> &written, int block, Output &out)
{
    out.set("mayBeWritten", written.unanswered);
    const QString why = written.unanswered ? QStringLiteral("may have been written: ") + written.message()
                                           : session.diagnoseRefusal(written, SectorOfBlock(block));
    return Failure{written.kind(), QStringLiteral("write block %1: %2").arg(block).arg(why)};
}

} // namespace kavrel::cli
