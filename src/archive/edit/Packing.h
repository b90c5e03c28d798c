#pragma once
// Packing the new archive beside the old one and verifying it (step 4 of EditArchive). It
// calls the archive library, the archive services (a repack's extraction and pack) and the
// edit's files (EditFiles.h), never the transaction.

#include "archive/ArchiveEdit.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace archive::edit {

struct Packing {
    QString packed; // the new archive beside the old one, read back and checked
    EditStep step = EditStep::Pack;
    QString error;
    hpi::Status status = hpi::Status::Ok;
};

// The new archive from the old one: every entry in its place under its stored name, each
// unchanged file's stored data copied, the files the edit wrote packed with method, nothing
// written to the work folder; read back and checked.
Packing packWithCopies(const hpi::Reader& reader, const ArchiveEditContext& context, const QString& archive,
                       int method);

// The new archive packed anew from a whole extraction, every file compressed with method.
Packing packAnew(const ArchiveEditContext& context, const QString& archive, int method);

// The first two entries whose paths are equal without regard to case, unless both are
// folders (a repack puts their files into one folder); nothing when there are none.
std::optional<QStringList> namesEqualButForCase(const hpi::Reader& reader);

} // namespace archive::edit
