#pragma once

#include "card/Uid.h"
#include "cli/ProgressBar.h"
#include "cli/ReaderChoice.h"
#include "station/CardJobObserver.h"

#include <QString>

#include <optional>

namespace kavrel::cli {

class Output;

// What the tool says while a job of station/ works on the card in the
// field, as every card command of the tool says it: once the reader
// answered, its port is remembered (RememberReaderPort) and "uid" is null in
// the JSON document until a card answers; then "card UID" as the first line,
// and a progress bar on standard error (when that is a terminal) until the
// work is done.
class CardJobLines : public station::CardJobObserver {
public:
    CardJobLines(Output &out, ReaderPortChoice port, QString label);

    void readerOpened() override;
    void cardFound(const card::Uid &uid) override;
    void progress(int done, int total) override;
    // The bar is cleared before the report of what the work did.
    void workDone() { bar_.reset(); }

private:
    Output &out_;
    ReaderPortChoice port_;
    QString label_;
    std::optional<ProgressBar> bar_;
};

} // namespace kavrel::cli
