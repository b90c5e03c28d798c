#pragma once
// Two names of one folder swap their files in one step, where the file system can: no
// instant sees either name missing, and what goes aside is exactly what the name held at
// that instant, whatever happened to it before.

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

// Tests only: every exchange reports Unsupported, as on a file system without it.
void setExchangeUnsupported(bool unsupported);

} // namespace platform
