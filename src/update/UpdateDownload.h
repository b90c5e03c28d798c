#pragma once
// Limits and texts of the update download (UpdaterDownload, shown by ActiveUpdateFrm).

#include <QString>

namespace update {

// The largest reply the download takes; a server that sends more fails the download.
// Tests lower it.
qint64& MaxUpdateBytes();

// The status of a download that is not the maker's signed updater: a wrong or missing
// signature, a changed or cut short file.
inline constexpr char VerificationFailedStatus[] = "The downloaded update failed verification and was deleted.";

// The status of a reply that brought no updater at all.
inline constexpr char NothingSentStatus[] = "The download failed: the server sent nothing.";

// The status of a reply that went past MaxUpdateBytes, with the limit in it.
QString TooLargeStatus();

} // namespace update
