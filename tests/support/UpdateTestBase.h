#pragma once
// Update tests: the seam doubles and the main window of GuiTestBase, a name look-up that
// answers from a table (no resolver is ever asked, so nothing leaves the loopback), short
// time-outs, a cache folder of the test's own for the update folder, and a test key pair
// in place of the maker's key.

#include "support/GuiTestBase.h"
#include "support/LoopbackServer.h"

#include "TempDir.h"
#include "platform/Text1252.h"
#include "update/ActiveUpdateFrm.h"
#include "update/UpdateDownload.h"
#include "update/UpdateExchange.h"
#include "update/UpdaterSignature.h"
#include "update/WinSock.h"
#include "windows/BusyCursor.h"
#include "windows/Preferences.h"
#include "windows/ProgressBar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <arpa/inet.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace update_tests {

using Reply = LoopbackServer::Reply;

inline QString text(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// The test's key pair, made once per test program.
struct TestKeys {
    update::PublicKey publicKey;
    update::SecretKey secretKey;
};
inline const TestKeys& testKeys()
{
    static const TestKeys keys = [] {
        TestKeys k;
        update::SodiumReady();
        crypto_sign_keypair(k.publicKey.data(), k.secretKey.data());
        return k;
    }();
    return keys;
}

// A name the table look-up knows.
inline const QString KnownName = QStringLiteral("updates.example.test");

class UpdateTestBase : public testing_platform::GuiTestBase {
protected:
    void SetUp() override
    {
        GuiTestBase::SetUp();
        m_savedNetwork = update::network();
        m_savedLimit = update::MaxUpdateBytes();
        update::network().lookup = [](const QString& host) -> std::optional<std::uint32_t> {
            if (host == KnownName)
                return htonl(INADDR_LOOPBACK);
            return std::nullopt;
        };
        update::network().limits = update::NetworkLimits{2000, 5000, 5000, 5000, 20000};
        update::updaterKey() = testKeys().publicKey;
        m_cache = std::make_unique<fixtures::TempFolder>();
        system.environmentValues[QStringLiteral("XDG_CACHE_HOME")] = text(m_cache->path());
        settings.values[QStringLiteral("UpdateServer")] = QStringLiteral("127.0.0.1");
    }

    void TearDown() override
    {
        update::ActiveUpdateFrm::unload();
        windows::BusyCursorOff();
        update::network() = m_savedNetwork;
        update::MaxUpdateBytes() = m_savedLimit;
        update::updaterKey() = update::BuiltInUpdaterKey();
        m_server.reset();
        GuiTestBase::TearDown();
        m_cache.reset();
    }

    // Starts the server of this test and points the update server's port at it.
    LoopbackServer& serve(std::vector<Reply> script)
    {
        m_server = std::make_unique<LoopbackServer>(std::move(script));
        update::network().serverPort = m_server->port();
        return *m_server;
    }
    LoopbackServer& server() { return *m_server; }

    // Through the proxy of the options, which is the test's server.
    void useProxy(const QString& portText)
    {
        settings.values[QStringLiteral("Use Proxy")] = QStringLiteral("1");
        windows::Preferences::instance()->proxyServer()->setText(QStringLiteral("127.0.0.1"));
        windows::Preferences::instance()->proxyPort()->setText(portText);
    }

    // The update window after its check (it stays loaded for the test to look at).
    update::ActiveUpdateFrm* check()
    {
        update::ActiveUpdateFrm* w = update::ActiveUpdateFrm::instance();
        w->Form_Activate();
        return w;
    }

    // The update folder and its files.
    std::filesystem::path updateFolder() const { return m_cache->path() / "Varnholt" / "update"; }
    std::filesystem::path cacheFolder() const { return m_cache->path(); }

    static QByteArray versionBytes() { return platform::encode1252Bytes(gamedata::VersionLabel); }

private:
    update::Network m_savedNetwork;
    qint64 m_savedLimit = 0;
    std::unique_ptr<fixtures::TempFolder> m_cache;
    std::unique_ptr<LoopbackServer> m_server;
};

} // namespace update_tests
