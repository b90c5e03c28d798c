#pragma once
// The talk with the update server: a hit-counter request on a first connection, then the
// payload request on a second one, directly to the update server or through the proxy of
// the options. Requests are one line without header lines, followed by a blank line and
// two blanks, as the update server and the proxies in use expect them.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace update {

// The host name of the update server (the stored setting or its default).
QString UpdateServer();

// Paths on the update server.
inline constexpr char CounterPath[] = "/cgi-bin/download.cgi?";
inline constexpr char VersionCheckPath[] = "/vrnh/update/vrnh.ver";
inline constexpr char UpdateDownloadPath[] = "/vrnh/update/aupdate.exe";
inline constexpr char HelpPagePath[] = "/vrnh/update/index.shtml";

// Counter event words.
inline constexpr char CheckEvent[] = "Clicks";
inline constexpr char DownloadEvent[] = "aupdate.exe";

// Statuses of the exchange.
inline constexpr char TimedOutStatus[] = "Timed out waiting for the update server.";

// The connection settings of one exchange, read when it starts: "Use Proxy" from the
// settings store, the proxy from the text boxes of the options.
struct ExchangeSettings {
    bool viaProxy = false;
    QString server; // the update server
    QString proxyServer;
    QString proxyPort; // the text of the port box
};
ExchangeSettings CurrentExchangeSettings();

// The port a proxy port text names: its leading number (blanks skipped), rounded halves
// to even, low 16 bits; 0 when the text holds no number or one outside 32 bits.
std::uint16_t ProxyPort(const QString& text);

// The bytes of the request for path on server, as sent: "GET http://" + server + path,
// " HTTP/1.0" through a proxy, CR LF CR LF, two blanks.
QByteArray BuildRequest(const QString& server, const QString& path, bool viaProxy);

// What the exchange reports to its window.
struct ExchangeHooks {
    std::function<void(const QString&)> status; // the status channel
    std::function<void()> failure;              // the window's failure routine
    std::function<void()> checkStep;            // the check's step bar; empty for the download
    // Runs once the payload request is out, before its reply is read; false stops the
    // exchange (the window has reported why).
    std::function<bool()> payloadStarts;
    // Takes one block of the payload reply; false stops reading (the window reports why).
    std::function<bool(const char* bytes, int count)> consume;
    // Asked whenever the window has had its events: true ends the exchange at once.
    std::function<bool()> cancelled;
};

enum class ExchangeEnd {
    Failed,    // a status and the failure routine have run
    Stopped,   // a hook stopped it
    Complete,  // the payload reply was read to its end
    Cancelled, // the user cancelled; nothing was reported
};

struct ExchangeResult {
    ExchangeEnd end = ExchangeEnd::Failed;
    bool viaProxy = false;
    QString dotted; // the address connected to (the update server or the proxy)
};

// Runs one exchange: counter request with eventWord, then the request for payloadPath.
// Every wait lets the window have its events and ends when the window cancels; both
// connections are closed on return.
ExchangeResult UpdateExchange(const QString& eventWord, const QString& payloadPath, const ExchangeHooks& hooks);

// ---- proxy replies -----------------------------------------------------------------------

// The longest proxy reply header that is taken.
inline constexpr qsizetype MaxReplyHeader = 64 * 1024;

// True when a proxy reply's header (the bytes before its first CR LF CR LF) lets its
// body through: a status line "HTTP/x.y 2xx", and a Content-Length, when given, equal to
// the body's length. A non-2xx status or a body cut short makes the reply invalid.
bool ProxyHeaderAccepts(const QByteArray& header, qint64 bodyLength);

} // namespace update
