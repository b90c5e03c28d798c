#pragma once
// The failure path of the conflict check: a plain-text report of the failure, the state of
// the check and the file being read, with a short questionnaire. It goes on the clipboard
// and into "debugreport.txt" beside the program, the user's mail program is opened on the
// support address, and the program ends at once.
#include "conflicts/CheckPhases.h"
#include "conflicts/ConflictScans.h"

#include <QString>

namespace conflicts {

// Failure codes beyond those of the reading phases (CheckFailureCode).
enum ReportFailureCode {
    CheckFailureTableIndex = 4, // a record number outside a table
    CheckFailureOutOfMemory = 5,
    CheckFailureUnexpected = 6,
};

// What the report shows of the running check.
struct CheckState {
    int fileCounter = 0; // files handled so far, over all phases
    QString operation;   // the check window's operation label
    CheckTrace trace;    // phase, current file, line last read, unit number last parsed
    ScanCounts pairs;    // pairs found by the scans that ran
};

QString ErrorReportMailSubject();
// "mailto:" address, "?subject=" and the subject, percent-encoded.
QString ErrorReportMailAddress();

// Builds the report, puts it on the clipboard, writes ProgramDir/debugreport.txt, opens
// the mail program, tells the user what happened (also when the file or the mail program
// failed) and ends the program at once. Takes the program's own debug log, never other
// text from the clipboard.
[[noreturn]] void ErrorReport(const CheckFailure& failure, const CheckState& state);

} // namespace conflicts
