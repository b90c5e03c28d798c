#pragma once
// Two names of one folder swap their files in one step, where the file system can: no
// instant sees either name missing, and what goes aside is exactly what the name held at
// that instant, whatever happened to it before. A file gets a new name only while that name
// is free, so that nothing is replaced by mistake.

#include <QString>

namespace platform {

enum class Exchange {
    Done,
    Unsupported, // the file system cannot; nothing changed
    Missing,     // one of the names holds nothing; nothing changed
    Failed,      // another error; nothing changed
};

// Swaps the files named a and b; on Missing and Failed, error says why.
Exchange exchangeFiles(const QString& a, const QString& b, QString* error = nullptr);

// Gives the file named from the name to, only while to names nothing (also a link or a
// folder): in one step where the file system can, else as a second name that the first
// then loses. Taken when to names something; error says why on Failed.
enum class Rename { Done, Taken, Failed };
Rename renameWithoutReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Tests only: every exchange reports Unsupported, as on a file system without it.
void setExchangeUnsupported(bool unsupported);
// Tests only: the exchange number nth from now (1 the next one) fails with the system error
// err and changes nothing, as a failing disk would; 0 switches it off.
void setExchangeFailure(int nth, int err);

} // namespace platform
