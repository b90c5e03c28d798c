// The socket routines and request building on their own: host names, resolution without
// a resolver for dotted and ".invalid" names and by the system's resolver, the proxy port,
// and sends to a peer that went away.

#include "support/UpdateTestBase.h"

#include <csignal>

using namespace update_tests;

namespace {

class SocketRoutinesTest : public UpdateTestBase {};

// The hosts accepted are letters, digits, hyphens, underscores and dots. Each label holds 1 to 63
// characters and neither starts nor ends with a hyphen. The cases also refuse blanks, CR LF,
// slashes, a port, empty labels and non-ASCII letters.
TEST_F(SocketRoutinesTest, HostNamesThatMayGoIntoARequest)
{
    const struct {
        QString host;
        bool valid;
    } cases[] = {
        {"update.example.com", true},
        {"127.0.0.1", true},
        {"proxy_1.intranet", true},
        {QString(63, 'a') + ".example", true},
        {QString(64, 'a') + ".example", false},
        {QString(), false},
        {"a b", false},
        {"host\r\nX: y", false},
        {"host/path", false},
        {"host:80", false},
        {"a..b", false},
        {".a", false},
        {"a.", false},
        {"-a.example", false},
        {"a-.example", false},
        {QStringLiteral("h\u00e9te.example"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update::IsValidHostName(c.host), c.valid) << c.host.toStdString();
    // Adds one-letter labels: 1, 3, 5, … characters, stopping at 253 with 127 labels. That is the
    // longest length accepted; one more "a" makes 254 and is refused.
    QString longest;
    while (longest.size() < 253)
        longest += longest.isEmpty() ? QStringLiteral("a") : QStringLiteral(".a");
    EXPECT_TRUE(update::IsValidHostName(longest));
    EXPECT_FALSE(update::IsValidHostName(longest + QStringLiteral("a")));
}

TEST_F(SocketRoutinesTest, ResolutionTakesDottedAddressesAsTheyAreAndAsksNobodyAboutInvalidNames)
{
    // Records every name that reaches the look-up, so the test can show which names were resolved
    // without asking it.
    QStringList asked;
    update::network().lookup = [&asked](const QString& host) -> std::optional<std::uint32_t> {
        asked << host;
        return host == KnownName ? std::optional<std::uint32_t>(htonl(0x7F000002)) : std::nullopt;
    };
    // A dotted address is converted directly, never looked up.
    EXPECT_EQ(update::ResolveHost(QStringLiteral("127.0.0.1")), htonl(INADDR_LOOPBACK));
    // The all-ones dotted address is expected to be Unresolved, not passed through.
    EXPECT_EQ(update::ResolveHost(QStringLiteral("255.255.255.255")), update::Unresolved);
    // Names in the .invalid domain fail at once, in any letter case.
    EXPECT_EQ(update::ResolveHost(QStringLiteral("update.varnholt.invalid")), update::Unresolved);
    EXPECT_EQ(update::ResolveHost(QStringLiteral("UPDATE.INVALID")), update::Unresolved);
    EXPECT_EQ(update::ResolveHost(QStringLiteral("bad name")), update::Unresolved);
    // None of the five names above reached the look-up.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(update::ResolveHost(KnownName), htonl(0x7F000002));
    EXPECT_EQ(update::ResolveHost(QStringLiteral("nowhere.example.test")), update::Unresolved);
    // Each ordinary name is asked exactly once, in the order resolved.
    EXPECT_EQ(asked, QStringList({KnownName, "nowhere.example.test"}));
    EXPECT_EQ(update::AddressToText(htonl(0x7F000002)), QStringLiteral("127.0.0.2"));
}

TEST_F(SocketRoutinesTest, WithoutATableTheSystemResolverAnswersOnItsOwnThread)
{
    // "localhost" comes from the hosts file: no network is needed.
    update::network().lookup = nullptr;
    // With no look-up table set, the system resolver is used; "localhost" must give the loopback
    // address.
    EXPECT_EQ(update::ResolveHost(QStringLiteral("localhost"), [] { return true; }), htonl(INADDR_LOOPBACK));
}

TEST_F(SocketRoutinesTest, ProxyPortIsTheLeadingNumberOfItsText)
{
    const struct {
        QString text;
        std::uint16_t port;
    } cases[] = {
        {"8080", 8080},   {"8080a", 8080}, {" 3128 ", 3128},   {"", 0}, {"proxy", 0}, {"8080.5", 8080},
        {"8081.5", 8082}, {"65616", 80},   {"99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update::ProxyPort(c.text), c.port) << c.text.toStdString();
}

TEST_F(SocketRoutinesTest, TheLongestRequestFitsTheSendBuffer)
{
    // The longest host name accepted, 253 characters, built as in the host-name test.
    QString host;
    while (host.size() < 253)
        host += host.isEmpty() ? QStringLiteral("a") : QStringLiteral(".a");
    const QByteArray request = update::BuildRequest(host, QString::fromLatin1(update::UpdateDownloadPath), true);
    // Even with the longest name and the proxy form, the request must fit a 2048-byte buffer.
    EXPECT_LE(request.size(), 2048);
    // With the proxy flag set, the request line carries " HTTP/1.0" and ends with the blank line
    // and two spaces.
    EXPECT_TRUE(request.endsWith("/vrnh/update/aupdate.exe HTTP/1.0\r\n\r\n  "));
}

TEST_F(SocketRoutinesTest, SendingToAPeerThatWentAwayFailsWithoutKillingTheProgram)
{
    // Nothing may catch SIGPIPE for us: the default action ends the process.
    struct sigaction previous {};
    // The default action makes a SIGPIPE end the test process, so the test only passes if the send
    // reports failure without raising it. The previous action is restored afterwards.
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &deflt, &previous);

    LoopbackServer server({{"", 0, false, true}});
    update::Connection c;
    ASSERT_TRUE(c.create());
    ASSERT_TRUE(c.connectTo(htonl(INADDR_LOOPBACK), server.port(), {}));
    char byte = 0;
    // The server closes without answering; receiving Closed proves the peer is gone before the
    // send.
    ASSERT_EQ(c.receive(&byte, 1, QDeadlineTimer(5000), {}).status, update::Connection::Status::Closed);
    // The first bytes still go out; the peer answers them with a reset.
    EXPECT_FALSE(c.sendAll(QByteArray(16 * 1024 * 1024, 'x'), {}));

    ::sigaction(SIGPIPE, &previous, nullptr);
}

} // namespace
