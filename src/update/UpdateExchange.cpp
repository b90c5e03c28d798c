/*
 * Runs the two-connection talk with the update server and judges proxy reply headers.
 * UpdateExchange reads the settings once and resolves either the proxy or the server. It sends the
 * counter request on one Connection and drains its reply, then opens a second Connection for the
 * payload and hands each block to hooks.consume. Every wait goes through yield, which runs the
 * event loop and asks hooks.cancelled. A failure runs hooks.status and then hooks.failure, unless
 * a cancel is pending, which ends the exchange with nothing reported.
 */
#include "update/UpdateExchange.h"

#include "platform/Numbers.h"
#include "settings/SettingKeys.h"
#include "update/WinSock.h"
#include "windows/Preferences.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <cctype>

namespace update {

namespace {

// The counter's reply is not used; past this much the rest is left unread.
constexpr int CounterReplyLimit = 64 * 1024;
// Replies are read in blocks of this size.
constexpr int BlockSize = 2048;

} // namespace

QString UpdateServer() { return settings::readText(settings::UpdateServer); }

ExchangeSettings CurrentExchangeSettings()
{
    ExchangeSettings s;
    // Any text other than "0", an empty one included, turns the proxy on.
    s.viaProxy = settings::readText(settings::UseProxy) != QLatin1String("0");
    s.server = UpdateServer();
    windows::Preferences* options = windows::Preferences::instance();
    // The proxy comes from the current contents of the options' text boxes, not from the settings
    // store.
    s.proxyServer = options->proxyServer()->text();
    s.proxyPort = options->proxyPort()->text();
    return s;
}

std::uint16_t ProxyPort(const QString& text)
{
    // The number is cast through unsigned and masked to its low 16 bits: "8080" gives 8080,
    // "65537" gives 1 and "-1" gives 65535. A text without a number gives 0.
    const std::optional<std::int32_t> n = platform::toInt32(platform::numericPrefix(text));
    return n ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(*n) & 0xFFFFu) : 0;
}

QByteArray BuildRequest(const QString& server, const QString& path, bool viaProxy)
{
    QByteArray request = "GET http://" + server.toLatin1() + path.toLatin1();
    if (viaProxy)
        request += " HTTP/1.0";
    request += "\r\n\r\n  ";
    return request;
}

ExchangeResult UpdateExchange(const QString& eventWord, const QString& payloadPath, const ExchangeHooks& hooks)
{
    ExchangeResult result;
    // With no cancelled hook, the exchange cannot be cancelled.
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    // yield is passed to ResolveHost and to every Connection wait, so the window stays live. A
    // false result means the window cancelled.
    const Yield yield = [&] {
        QCoreApplication::processEvents();
        return !cancelled();
    };
    auto step = [&] {
        if (hooks.checkStep)
            hooks.checkStep();
    };
    auto end = [&](ExchangeEnd how) {
        result.end = how;
        return result;
    };
    // A failing call may have been one that a cancel cut short: that is no failure.
    auto fail = [&](const QString& text) {
        if (cancelled())
            return end(ExchangeEnd::Cancelled);
        hooks.status(text);
        hooks.failure();
        return end(ExchangeEnd::Failed);
    };
    // Shows a status and lets the window have its events; false when it cancelled.
    auto say = [&](const QString& text) {
        hooks.status(text);
        return yield();
    };

    // Each status is shown and events are run before the network work it names, so the window
    // paints it first.
    if (!say(QStringLiteral("Initialising Winsock...")))
        return end(ExchangeEnd::Cancelled);
    step();
    const ExchangeSettings s = CurrentExchangeSettings();
    result.viaProxy = s.viaProxy;
    // Through a proxy, only the proxy's name is resolved and connected to.
    const QString target = s.viaProxy ? s.proxyServer : s.server;
    if (!say(QStringLiteral("Resolving server address '") + target + QStringLiteral("'...")))
        return end(ExchangeEnd::Cancelled);
    const std::uint32_t address = ResolveHost(target, yield);
    // A cancel during resolving also yields Unresolved, but fail checks cancelled first and so
    // ends as Cancelled.
    if (address == Unresolved)
        return fail(QStringLiteral("Unknown Host '") + target + QLatin1Char('\''));
    // Through a proxy the update server's name is not resolved here, but it still goes
    // into the request line.
    if (s.viaProxy && !IsValidHostName(s.server))
        return fail(QStringLiteral("Unknown Host '") + s.server + QLatin1Char('\''));
    // dotted goes into the result so callers can name the address in later statuses.
    result.dotted = AddressToText(address);
    step();
    if (!say(QStringLiteral("Connecting to server ") + result.dotted + QStringLiteral("...")))
        return end(ExchangeEnd::Cancelled);
    // A proxy port box holding no number gives port 0.
    const std::uint16_t port = s.viaProxy ? ProxyPort(s.proxyPort) : network().serverPort;

    // Both connections read into this one buffer.
    char buffer[BlockSize];
    {
        // Scoped to this block, so the counter connection's lifetime ends before the payload
        // connection is made.
        Connection counter;
        if (!counter.create())
            return fail(QStringLiteral("Cannot Create Socket."));
        if (!counter.connectTo(address, port, yield))
            return fail(QStringLiteral("Cannot Connect to Update Server."));
        if (!counter.sendAll(BuildRequest(s.server, QLatin1String(CounterPath) + eventWord, s.viaProxy), yield))
            return fail(QStringLiteral("Cannot Send Request."));
        // One deadline covers the whole counter reply, not each block.
        const QDeadlineTimer whole(network().limits.replyMs);
        // The reply is only drained. Reading stops after CounterReplyLimit bytes, for example 32
        // full 2048-byte blocks, or at the first status that is not data.
        for (int total = 0; total < CounterReplyLimit;) {
            const Connection::Received r = counter.receive(buffer, BlockSize, whole, yield);
            if (r.status == Connection::Status::Cancelled)
                return end(ExchangeEnd::Cancelled);
            if (r.status == Connection::Status::TimedOut)
                return fail(QString::fromLatin1(TimedOutStatus));
            // A close or error here is no failure, and the payload request still goes ahead.
            if (r.status != Connection::Status::Data)
                break;
            total += r.count;
        }
    }

    // The payload connection reuses the resolved address and port, with no second lookup.
    Connection payload;
    if (!payload.create())
        return fail(QStringLiteral("Cannot Create Socket."));
    if (!payload.connectTo(address, port, yield))
        return fail(QStringLiteral("Cannot Connect to Update Server."));
    if (!say(QStringLiteral("Sending request...")))
        return end(ExchangeEnd::Cancelled);
    step();
    if (!payload.sendAll(BuildRequest(s.server, payloadPath, s.viaProxy), yield))
        return fail(QStringLiteral("Cannot Send Request."));
    step();
    if (!say(QStringLiteral("Waiting for reply...")))
        return end(ExchangeEnd::Cancelled);
    // The hook prepares the download before any reply byte arrives. When it refuses, it has
    // already recorded why, so nothing is reported here.
    if (hooks.payloadStarts && !hooks.payloadStarts())
        return end(ExchangeEnd::Stopped);
    // The payload reply gets a fresh deadline of its own.
    const QDeadlineTimer whole(network().limits.replyMs);
    for (;;) {
        // Events also run before each block, so a cancel ends the read even while data keeps
        // coming.
        if (!yield())
            return end(ExchangeEnd::Cancelled);
        const Connection::Received r = payload.receive(buffer, BlockSize, whole, yield);
        if (r.status == Connection::Status::Cancelled)
            return end(ExchangeEnd::Cancelled);
        if (r.status == Connection::Status::TimedOut)
            return fail(QString::fromLatin1(TimedOutStatus));
        // The server closing the connection, or an error, ends the reply.
        if (r.status != Connection::Status::Data)
            break;
        // When consume refuses a block, the exchange ends as Stopped and the window reports why.
        if (!hooks.consume(buffer, r.count))
            return end(ExchangeEnd::Stopped);
    }
    // Complete means only that the read loop met a status other than data.
    return end(ExchangeEnd::Complete);
}

// ---- proxy replies -----------------------------------------------------------------------

bool ProxyHeaderAccepts(const QByteArray& header, qint64 bodyLength)
{
    // Without a CR LF, the whole header is taken as the status line.
    const qsizetype lineEnd = header.indexOf("\r\n");
    const QByteArray statusLine = lineEnd < 0 ? header : header.left(lineEnd);
    // "HTTP/1.0 200 OK": the version, then a three-digit code starting with 2.
    const QList<QByteArray> parts = statusLine.split(' ');
    // "HTTP/1.1 204 No Content" passes this test, while "HTTP/1.0 404 Not Found" and "HTTP/1.0
    // 2OK" fail it.
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/") || parts[1].size() != 3 || parts[1][0] != '2' ||
        !std::isdigit(static_cast<unsigned char>(parts[1][1])) ||
        !std::isdigit(static_cast<unsigned char>(parts[1][2])))
        return false;
    if (lineEnd < 0)
        return true;
    // Lines are split on LF alone, and trimmed() removes the CR left at each line's end.
    for (const QByteArray& line : header.mid(lineEnd + 2).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The field name is matched after trimming and lowering its case, so "content-length : 10"
        // counts.
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        // Every Content-Length line must match. "Content-Length: 10" passes a 10-byte body and
        // fails a 9-byte one, and a value that is not a number fails.
        if (!ok || length != bodyLength)
            return false;
    }
    return true;
}

} // namespace update
