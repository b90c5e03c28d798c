#pragma once
// The download of the signed updater, apart from its window: the reply is stored as it
// comes in a new file of the private update folder, the updater is made from it (through a
// proxy, the proxy's header goes), its signature is checked, and it is started. Each step
// returns what the window shows; the window runs them in order and paints between them.
// A step that fails leaves nothing of the download behind.

#include "update/UpdateExchange.h"
#include "update/UpdateFiles.h"

#include <QString>

#include <functional>

namespace update {

// What a step of the download came to: done, or the status that says why not.
struct DownloadStep {
    bool ok = true;
    QString status;

    explicit operator bool() const { return ok; }
};

class UpdaterDownload {
public:
    UpdaterDownload() = default;
    UpdaterDownload(const UpdaterDownload&) = delete;
    UpdaterDownload& operator=(const UpdaterDownload&) = delete;

    // Fetches the updater with the socket routines. hooks carry the window's status
    // channel, failure routine and cancel question; progress gets the kilobytes received
    // each time a block has come, before it is stored. Unless the reply came whole, what
    // was stored goes; when a step stopped the exchange (ExchangeEnd::Stopped), stopped()
    // says why.
    ExchangeResult fetch(ExchangeHooks hooks, const std::function<void(int kilobytes)>& progress);
    const DownloadStep& stopped() const { return m_stopped; }
    // The kilobytes received so far, rounded.
    int kilobytes() const;

    // The whole reply is flushed to disk and closed.
    DownloadStep closeReply();
    // The updater file: through a proxy, the body of the reply once its header lets it
    // through; directly, the reply itself.
    DownloadStep makeUpdater(bool viaProxy, const QString& dotted);
    // Only the exact bytes the maker signed run: the signature is checked on the open
    // file, which then loses its trailer and becomes executable for its owner alone.
    DownloadStep verify();
    // Starts the updater with "-update".
    DownloadStep start();

private:
    // A file descriptor that closes itself.
    struct File {
        int fd = -1;
        ~File() { close(); }
        bool close();
    };

    // The steps of the exchange: the reply's file, then for each block of the reply, its
    // count against the limit and its bytes.
    DownloadStep openReply();
    DownloadStep admit(int bytes);
    DownloadStep store(const char* bytes, int count);
    DownloadStep takeProxyReplyBody(const QString& dotted);
    DownloadStep takeReply();
    // Discards the download and says why it failed.
    DownloadStep failed(const QString& status);
    void discard();

    UpdateFolder m_folder;
    File m_reply;
    File m_updater;
    qint64 m_received = 0;
    DownloadStep m_stopped;
};

} // namespace update
