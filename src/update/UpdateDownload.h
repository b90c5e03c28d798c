#pragma once
// Limits and texts of the update download (UpdaterDownload, shown by ActiveUpdateFrm).

#include <QtGlobal>

namespace update {

// The largest reply the download takes; a server that sends more fails the download.
// Tests lower it.
qint64& MaxUpdateBytes();

// The status of a download that is not the maker's signed updater: a wrong or missing
// signature, a changed, cut short or empty file, or a reply over the limit.
inline constexpr char VerificationFailedStatus[] = "The downloaded update failed verification and was deleted.";

} // namespace update
