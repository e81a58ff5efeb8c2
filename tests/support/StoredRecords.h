#pragma once

#include "records/Record.h"
#include "records/RecordFilter.h"
#include "records/RecordStore.h"
#include "records/StoreUrl.h"

#include <QList>

// The records of one job in the store at url, newest first; none when the
// store cannot be read (a test then fails on what it expected).
inline QList<kavrel::records::Record> StoredRecords(const kavrel::records::StoreUrl &url,
                                                    kavrel::records::RecordJob job)
{
    auto store = kavrel::records::RecordStore::OpenExisting(url);
    if (!store.ok())
        return {};
    kavrel::records::RecordFilter filter;
    filter.job = job;
    return store.value()->list(filter).valueOr({});
}
