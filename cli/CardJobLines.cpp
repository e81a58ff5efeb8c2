#include "cli/CardJobLines.h"

#include "cli/Output.h"

#include <utility>

using kavrel::card::Uid;

namespace kavrel::cli {

CardJobLines::CardJobLines(Output &out, ReaderPortChoice port, QString label)
    : out_(out)
    , port_(std::move(port))
    , label_(std::move(label))
{}

void CardJobLines::readerOpened()
{
    RememberReaderPort(port_);
    out_.set("uid", QJsonValue());
}

void CardJobLines::cardFound(const Uid &uid)
{
    out_.set("uid", uid.text());
    out_.line(QStringLiteral("card %1").arg(uid.text()));
    bar_.emplace(label_);
}

void CardJobLines::progress(int done, int total)
{
    if (bar_)
        bar_->show(done, total);
}

} // namespace kavrel::cli
