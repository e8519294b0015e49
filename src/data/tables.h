#pragma once
// The nine tables: descriptors, row types and companions in one include.
//
// Descriptors are static metadata shared by every database object; the
// AppDatabase accessors return these same objects.
#include <QList>

#include "data/companions.h"
#include "data/rows.h"
#include "kit/sql/table.h"

namespace tables {

const kit::TableDescriptor& governingValues();
const kit::TableDescriptor& goals();
const kit::TableDescriptor& tasks();
const kit::TableDescriptor& appointments();
const kit::TableDescriptor& journalEntries();
const kit::TableDescriptor& indexEntries();
const kit::TableDescriptor& weeklyItems();
const kit::TableDescriptor& weeklyNotes();
const kit::TableDescriptor& appendixPages();

// All nine in creation order.
const QList<const kit::TableDescriptor*>& all();
// Their SQL names in creation order.
const QStringList& allNames();

}  // namespace tables
