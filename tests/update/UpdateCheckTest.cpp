// The update check against a real HTTP server on the loopback: the exact requests, the
// statuses and steps in order, the verdict, and every way the exchange can fail.

#include "support/UpdateTestBase.h"
#include "support/WindowChecks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "windows/WindowTable.h"

using namespace update_tests;
using namespace update;

namespace {

// The line end used by the window's log.
const QString CrLf = QStringLiteral("\r\n");

// One status the window showed, with the step bar's value at that moment; the defaulted equality
// lets whole sequences be compared.
struct Shown {
    QString status;
    int step;
    bool operator==(const Shown&) const = default;
};

// Lets googletest print a Shown in failure messages.
void PrintTo(const Shown& s, std::ostream* os) { *os << '"' << s.status.toStdString() << "\" at step " << s.step; }

class UpdateCheckTest : public UpdateTestBase {
protected:
    // Records every status the window shows, with the step bar's value at that moment.
    void recordStatuses(ActiveUpdateFrm* w)
    {
        // The hidden status line receives every status, so watching its text gives the full
        // sequence. The window is the context object, so the connection ends when the window goes.
        QObject::connect(w->HostResponse(), &QLineEdit::textChanged, w, [this, w](const QString& status) {
            shown.push_back({status, w->ccrpProgressBar1()->value()});
        });
    }

    // The recorder is hooked before Form_Activate because the whole exchange runs inside that
    // call; statuses shown before the hook would be lost.
    ActiveUpdateFrm* recordedCheck()
    {
        ActiveUpdateFrm* w = ActiveUpdateFrm::instance();
        recordStatuses(w);
        w->Form_Activate();
        return w;
    }

    // The window as the failure routine leaves it, with status as the failing status.
    void expectFailedWith(ActiveUpdateFrm* w, const QString& status)
    {
        // The log must end with the failing status twice, and the last sound played must be the
        // error sound.
        EXPECT_TRUE(w->failed());
        EXPECT_EQ(w->Label3()->text(), status);
        EXPECT_EQ(w->Label1()->text(), QStringLiteral("Vuzazo Duzude failed. Try again later."));
        EXPECT_EQ(w->Command1()->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(w->Command1()->isEnabled());
        EXPECT_FALSE(w->Command2()->isEnabled());
        EXPECT_EQ(w->ccrpProgressBar1()->value(), 0);
        EXPECT_EQ(w->ccrpProgressBar1()->caption(), QStringLiteral("ERROR: ") + status);
        EXPECT_EQ(w->twipHeight(), ActiveUpdateFrm::FailedHeight);
        EXPECT_TRUE(w->logText().endsWith(status + CrLf + status + CrLf)) << w->logText().toStdString();
        EXPECT_TRUE(!sound.names().isEmpty() && sound.names().last() == QStringLiteral("error.wav"));
        EXPECT_FALSE(w->busy());
    }

    std::vector<Shown> shown;
};

TEST_F(UpdateCheckTest, DirectCheckSendsBothRequestsAndShowsEachStepInOrder)
{
    // Two replies in order: one for the counter request, one for the version request.
    serve({{"counted"}, {"3.2"}});
    ActiveUpdateFrm* w = recordedCheck();

    const std::vector<QByteArray> requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    // A direct request names the full URL and carries no HTTP version.
    EXPECT_EQ(requests[0], QByteArray("GET http://127.0.0.1/cgi-bin/download.cgi?Clicks\r\n\r\n  "));
    EXPECT_EQ(requests[1], QByteArray("GET http://127.0.0.1/vrnh/update/vrnh.ver\r\n\r\n  "));

    // The bar stays at 2 while sending, then moves to 4 and 5, and ends at 9, its maximum.
    const std::vector<Shown> expected = {
        {"Initialising Winsock...", 0},
        {"Resolving server address '127.0.0.1'...", 1},
        {"Connecting to server 127.0.0.1...", 2},
        {"Sending request...", 2},
        {"Waiting for reply...", 4},
        {"Parsing reply...", 5},
        {"A new version (3.2) of VRNH is available", 9},
    };
    EXPECT_EQ(shown, expected);
    // The reply is logged between dashed lines before the verdict.
    EXPECT_EQ(w->logText(), QStringLiteral("Connection Log:\r\n"
                                           "Initialising Winsock...\r\n"
                                           "Resolving server address '127.0.0.1'...\r\n"
                                           "Connecting to server 127.0.0.1...\r\n"
                                           "Sending request...\r\n"
                                           "Waiting for reply...\r\n"
                                           "Parsing reply...\r\n"
                                           "Server Returned\r\n---------------\r\n3.2\r\n---------------\r\n"
                                           "A new version (3.2) of VRNH is available\r\n"));
    EXPECT_EQ(w->Label1()->text(), QStringLiteral("A new version is available!"));
    EXPECT_EQ(w->Command1()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(w->Command1()->isEnabled());
    EXPECT_TRUE(w->Command2()->isEnabled());
    EXPECT_EQ(w->ccrpProgressBar1()->caption(), QStringLiteral("A new version (3.2) of VRNH is available"));
    EXPECT_FALSE(w->failed());
    EXPECT_EQ(w->twipHeight(), ActiveUpdateFrm::DesignHeight);
}

TEST_F(UpdateCheckTest, ProxyCheckNamesTheServerAndDropsALongHeaderSplitOverBlocks)
{
    // With a proxy, the update server's name goes into the request URL, not into the connection.
    settings.values[QStringLiteral("UpdateServer")] = KnownName;
    // The version reply carries a 3000-byte header line before the body, sent split over blocks;
    // only the body after the blank line is compared.
    serve({{"HTTP/1.0 200 OK\r\n\r\ncounted"},
           {"HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(3000, 'f') + "\r\nContent-Length: 9\r\n\r\n" + versionBytes(),
            700}});
    // A port text followed by a letter: the number counts.
    useProxy(QString::number(server().port()) + QStringLiteral("a"));

    ActiveUpdateFrm* w = recordedCheck();

    const std::vector<QByteArray> requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0],
              QByteArray("GET http://updates.example.test/cgi-bin/download.cgi?Clicks HTTP/1.0\r\n\r\n  "));
    EXPECT_EQ(requests[1], QByteArray("GET http://updates.example.test/vrnh/update/vrnh.ver HTTP/1.0\r\n\r\n  "));
    EXPECT_EQ(shown.at(1).status, QStringLiteral("Resolving server address '127.0.0.1'..."));
    EXPECT_EQ(w->Label1()->text(), QStringLiteral("Your version is up to date"));
    EXPECT_EQ(w->Label3()->text(), QStringLiteral("You have the latest version of VRNH."));
    EXPECT_FALSE(w->Command2()->isEnabled());
    EXPECT_FALSE(w->failed());
}

TEST_F(UpdateCheckTest, VerdictComparesTheReplyWithoutTheBlanksAndLineEndsAroundIt)
{
    // The outcome expected for one reply.
    enum Verdict { UpToDate, NewVersion, Invalid };
    struct Case {
        QByteArray reply;
        Verdict verdict;
        QString offered = {}; // the version a new-version status names
    };
    // Blanks and line ends around the reply are dropped before comparing; blanks inside stay. A
    // reply of 10 characters after trimming ("3.1 ßeta 4") is accepted, while 11 ("12345678901")
    // or none is Invalid. Any text other than the current version, even an older one, is offered
    // as new.
    const Case cases[] = {
        {versionBytes(), UpToDate},
        {versionBytes() + "\r\n", UpToDate}, // a text file's line end
        {versionBytes() + "\n", UpToDate},
        {versionBytes() + "\r", UpToDate},
        {" \t" + versionBytes() + " \r\n\r\n", UpToDate}, // 15 characters as sent
        {"3.0", NewVersion, "3.0"},                       // an older version is offered too
        {"3.1 BETA4", NewVersion, "3.1 BETA4"},           // case counts
        {"3.2\r\n", NewVersion, "3.2"},
        {"\n3.1 \337eta5\t\r\n", NewVersion, QStringLiteral("3.1 \u00DFeta5")},
        {"3.1 \337eta 4", NewVersion, QStringLiteral("3.1 \u00DFeta 4")}, // blanks inside count
        {"12345678901", Invalid},
        {"12345678901\r\n", Invalid},
        {"", Invalid},
        {" \r\n", Invalid},                       // nothing but blanks
        {"<b>new</b>", NewVersion, "<b>new</b>"}, // shown as it is, never as rich text
    };
    for (const Case& c : cases) {
        // Percent-encodes the reply so control and non-ASCII bytes print readably; blanks, dots,
        // angle brackets and slashes stay as they are.
        SCOPED_TRACE(c.reply.toPercentEncoding(" .<>/").toStdString());
        // The check runs once per opening, so each case starts from a fresh window.
        ActiveUpdateFrm::unload();
        serve({{""}, {c.reply}});
        ActiveUpdateFrm* w = check();
        switch (c.verdict) {
        case UpToDate:
            EXPECT_EQ(w->Label3()->text().toStdString(), "You have the latest version of VRNH.");
            EXPECT_EQ(w->Label1()->text(), QStringLiteral("Your version is up to date"));
            EXPECT_FALSE(w->Command2()->isEnabled());
            EXPECT_FALSE(w->failed());
            break;
        case NewVersion:
            EXPECT_EQ(w->Label3()->text().toStdString(),
                      ("A new version (" + c.offered + ") of VRNH is available").toStdString());
            // A reply with markup must be shown literally.
            EXPECT_EQ(w->Label3()->textFormat(), Qt::PlainText);
            EXPECT_EQ(w->Label1()->text(), QStringLiteral("A new version is available!"));
            EXPECT_TRUE(w->Command2()->isEnabled());
            break;
        case Invalid:
            EXPECT_EQ(w->Label3()->text().toStdString(), "Invalid response from 127.0.0.1!");
            EXPECT_TRUE(w->failed());
            EXPECT_FALSE(w->Command2()->isEnabled());
            break;
        }
        // The log shows the reply as the server sent it.
        EXPECT_TRUE(w->logText().contains(QStringLiteral("Server Returned\r\n---------------\r\n") +
                                          platform::decode1252(c.reply) + CrLf));
    }
}

TEST_F(UpdateCheckTest, ProxyRepliesThatAreNotASuccessAreInvalid)
{
    // Through a proxy the reply needs a success status line and a full body. A body shorter than
    // its Content-Length is invalid, and so is a reply with no header end, which is judged as a
    // whole.
    const QByteArray cases[] = {
        "HTTP/1.0 404 Not Found\r\n\r\n3.2",
        "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n3.2",
        "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n3.2", // cut short
        "garbage\r\n\r\n3.2",
        "HTTP/1.0 200 OK", // no header end: judged whole
    };
    for (const QByteArray& reply : cases) {
        SCOPED_TRACE(reply.toStdString());
        ActiveUpdateFrm::unload();
        serve({{""}, {reply}});
        useProxy(QString::number(server().port()));
        ActiveUpdateFrm* w = check();
        EXPECT_EQ(w->Label3()->text(), QStringLiteral("Invalid response from 127.0.0.1!"));
        EXPECT_TRUE(w->failed());
        EXPECT_FALSE(w->Command2()->isEnabled());
    }
}

TEST_F(UpdateCheckTest, AHostThatCannotBeNamedEndsTheCheckBeforeAnyConnection)
{
    // Each name fails before any connection. The status quotes the name exactly, even with CR LF
    // in it. A name that the look-up misses fails the same way as one that breaks the rules.
    const QString cases[] = {
        QString(),
        QStringLiteral("bad host"),
        QStringLiteral("evil.example\r\nHost: elsewhere"),
        QString(300, QLatin1Char('a')),
        QStringLiteral("a..b"),
        QStringLiteral("-dash.example"),
        QStringLiteral("nowhere.example.test"),    // the look-up finds nothing
        QStringLiteral("update.varnholt.invalid"), // the default: never looked up
        QStringLiteral("255.255.255.255"),
    };
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        ActiveUpdateFrm::unload();
        settings.values[QStringLiteral("UpdateServer")] = name;
        serve({{""}, {"3.2"}});
        ActiveUpdateFrm* w = check();
        expectFailedWith(w, QStringLiteral("Unknown Host '") + name + QLatin1Char('\''));
        EXPECT_TRUE(server().requests().empty());
    }
}

TEST_F(UpdateCheckTest, ThroughTheProxyABadUpdateServerNameIsRefusedToo)
{
    // With a proxy the update server is never resolved, yet its name still goes into the request,
    // so it is checked all the same.
    settings.values[QStringLiteral("UpdateServer")] = QStringLiteral("evil\r\nX: y");
    serve({{""}, {"3.2"}});
    useProxy(QString::number(server().port()));

    ActiveUpdateFrm* w = check();

    expectFailedWith(w, QStringLiteral("Unknown Host 'evil\r\nX: y'"));
    EXPECT_TRUE(server().requests().empty());
}

TEST_F(UpdateCheckTest, FailuresOfTheConnectionEndInTheFailedWindow)
{
    {
        SCOPED_TRACE("refused");
        // Connecting to a port where nothing listens must fail.
        update::network().serverPort = LoopbackServer::closedPort();
        expectFailedWith(check(), QStringLiteral("Cannot Connect to Update Server."));
    }
    {
        SCOPED_TRACE("proxy port without a number");
        ActiveUpdateFrm::unload();
        // An empty proxy port parses as 0; the failure comes at the connect step, after the
        // connecting status at step 2.
        useProxy(QString());
        ActiveUpdateFrm* w = recordedCheck();
        expectFailedWith(w, QStringLiteral("Cannot Connect to Update Server."));
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), Shown{"Connecting to server 127.0.0.1...", 2}) !=
                    shown.end());
        settings.values.remove(QStringLiteral("Use Proxy"));
    }
}

TEST_F(UpdateCheckTest, AServerThatStopsAnsweringTimesOut)
{
    // A 300 ms silence limit keeps each stalled case short.
    update::network().limits.receiveMs = 300;
    struct Case {
        const char* name;
        std::vector<Reply> script;
        int requests;
    };
    const Case cases[] = {
        {"counter reply never ends", {{"", 0, true}}, 1},
        {"version reply stalls half way", {{""}, {"3.", 0, true}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveUpdateFrm::unload();
        serve(c.script);
        ActiveUpdateFrm* w = check();
        expectFailedWith(w, QString::fromLatin1(update::TimedOutStatus));
        EXPECT_EQ(server().requests().size(), static_cast<std::size_t>(c.requests));
    }
}

TEST_F(UpdateCheckTest, CancelEscapeAndTheCloseBoxEndTheCheckAtOnceAndCloseTheWindow)
{
    // A server that drips one byte every 50 ms would keep the check for 50 s, past the
    // whole-reply limit; nothing is silent long enough to time out.
    update::network().limits.replyMs = 30000;
    const Reply drip{QByteArray(1000, '3'), 1, false, false, 50};
    enum class Way { Cancel, Escape, CloseBox };
    struct Case {
        const char* name;
        Way way;
        std::vector<Reply> script;
        // The user acts 300 ms after this status first shows.
        QString actAfter; // the status after which the user acts
    };
    const Case cases[] = {
        {"Cancel while the version drips", Way::Cancel, {{""}, drip}, "Waiting for reply..."},
        {"Escape while the version drips", Way::Escape, {{""}, drip}, "Waiting for reply..."},
        {"close box while the version drips", Way::CloseBox, {{""}, drip}, "Waiting for reply..."},
        {"Cancel while the counter drips", Way::Cancel, {drip}, "Connecting to server 127.0.0.1..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound.paths.clear();
        serve(c.script);
        // The window may be deleted during the check; QPointer turns null then instead of
        // dangling.
        QPointer<ActiveUpdateFrm> w = ActiveUpdateFrm::instance();
        QString caption;
        bool enabled = false;
        QElapsedTimer sinceAct;
        // The timer can only fire while the check is running if the check keeps processing events
        // while it waits. The caption and enabled state are read just before the action.
        QObject::connect(w->HostResponse(), &QLineEdit::textChanged, w, [&](const QString& status) {
            if (status != c.actAfter)
                return;
            QTimer::singleShot(300, w, [&] {
                caption = w->Command1()->text();
                enabled = w->Command1()->isEnabled();
                sinceAct.start();
                switch (c.way) {
                case Way::Cancel: QTest::mouseClick(w->Command1(), Qt::LeftButton); break;
                case Way::Escape: QTest::keyClick(w, Qt::Key_Escape); break;
                case Way::CloseBox: w->close(); break;
                }
            });
        });

        w->Form_Activate();

        // Proves the action came before the exchange ended by itself.
        ASSERT_TRUE(sinceAct.isValid()) << "the exchange ended before the user acted";
        // The check must stop within 2 s of the action, far short of the drip's length.
        EXPECT_LT(sinceAct.elapsed(), 2000);
        EXPECT_EQ(caption, QStringLiteral("Cancel"));
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(ActiveUpdateFrm::isLoaded());
        EXPECT_TRUE(w.isNull() || !w->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(sound.names().contains(QStringLiteral("error.wav")));
        // The button sound plays only for a Cancel click, not for Escape or the close box.
        EXPECT_EQ(sound.names().contains(QStringLiteral("button.wav")), c.way == Way::Cancel);
        // The socket is closed: the server sees its client go while it still drips.
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 3 s until the server notices its client closed.
        while (!server().clientLeftEarly() && waited.elapsed() < 3000)
            QTest::qWait(20);
        EXPECT_TRUE(server().clientLeftEarly());
        // Runs pending deferred deletes so that a window scheduled for deletion is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
    }
}

TEST_F(UpdateCheckTest, TheCheckRunsOncePerOpening)
{
    serve({{""}, {"3.2"}});
    ActiveUpdateFrm* w = check();
    EXPECT_EQ(w->Command1()->text(), QStringLiteral("Done"));

    // The second activation must not send more requests.
    w->Form_Activate(); // activated again: no second check
    EXPECT_EQ(server().requests().size(), 2u);
}

TEST_F(UpdateCheckTest, EveryOpeningFromTheMainWindowChecksAfresh)
{
    // Four replies, enough for two full checks.
    serve({{""}, {versionBytes()}, {""}, {versionBytes()}});
    QStringList logs;
    // Runs when the window is shown modally: it saves the log, then presses Done.
    auto done = [&logs](QWidget* window) {
        auto* w = static_cast<ActiveUpdateFrm*>(window);
        logs << w->logText();
        w->Command1()->click();
    };
    modal.thenDo(done);
    modal.thenDo(done);
    ASSERT_TRUE(clickMenu(QStringLiteral("activeupdate")));
    ASSERT_TRUE(clickMenu(QStringLiteral("activeupdate")));

    // Each opening checks afresh: two requests each, and the same log both times.
    EXPECT_EQ(server().requests().size(), 4u);
    ASSERT_EQ(logs.size(), 2);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_TRUE(logs[1].startsWith(QStringLiteral("Connection Log:\r\nInitialising Winsock...")));
    EXPECT_EQ(modal.shownNames(), QStringList({"ActiveUpdateFrm", "ActiveUpdateFrm"}));
    EXPECT_FALSE(ActiveUpdateFrm::isLoaded());
}

TEST_F(UpdateCheckTest, VersionLabelAndGlobeAskBeforeOpeningTheWindow)
{
    serve({{""}, {versionBytes()}});
    // Answering No shows no window, and therefore runs no check.
    answerNextBox(platform::Answer::No);
    form()->Label2_Click();
    EXPECT_TRUE(modal.shown().empty());
    const platform::MessageRequest& box = dialogs.last().request;
    EXPECT_EQ(box.text, QStringLiteral("Launch active update?"));
    EXPECT_EQ(box.title, QStringLiteral("Vuzazo Duzude"));
    EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(box.icon, platform::Icon::Question);

    answerNextBox(platform::Answer::Yes);
    // Answering Yes opens the window, which runs the check: two requests.
    form()->Image1_Click();
    EXPECT_EQ(modal.shownNames(), QStringList({"ActiveUpdateFrm"}));
    EXPECT_EQ(modal.shown().front().title, QStringLiteral("Vuzazo Duzude"));
    EXPECT_EQ(server().requests().size(), 2u);
}

TEST_F(UpdateCheckTest, HelpButtonOpensTheUpdatePageOfACheckedHostOnly)
{
    // The check fails, but the host was already checked.
    update::network().serverPort = LoopbackServer::closedPort();
    ActiveUpdateFrm* w = check();
    w->Command3()->click();
    // The help page is built from the host that was checked.
    EXPECT_EQ(launcher.addresses, QStringList({"http://127.0.0.1/vrnh/update/index.shtml"}));

    // A name that breaks the host rules: the click opens nothing and shows Unknown Host instead.
    settings.values[QStringLiteral("UpdateServer")] = QStringLiteral("x.example/../evil\" & calc");
    w->Command3()->click();
    EXPECT_EQ(launcher.addresses.size(), 1);
    EXPECT_EQ(w->Label3()->text(), QStringLiteral("Unknown Host 'x.example/../evil\" & calc'"));
    EXPECT_TRUE(launcher.programs.empty());
}

TEST_F(UpdateCheckTest, WindowOpensInItsDesignStateAndShowsTheLogOnDoubleClick)
{
    // A window that was never activated keeps its design values.
    ActiveUpdateFrm* w = ActiveUpdateFrm::instance();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Vuzazo Duzude"));
    EXPECT_EQ(w->Label3()->text(), QStringLiteral("Finding site: 127.0.0.1"));
    EXPECT_EQ(w->Label1()->text(), QStringLiteral("Please wait, searching for updates..."));
    EXPECT_FALSE(w->Command1()->isEnabled());
    EXPECT_FALSE(w->Command2()->isEnabled());
    EXPECT_EQ(w->ccrpProgressBar1()->maximum(), 9);
    EXPECT_EQ(w->ccrpProgressBar2()->maximum(), 55);
    EXPECT_EQ(w->ccrpProgressBar2()->caption(), QStringLiteral("0 KBytes"));
    EXPECT_EQ(w->Label4()->text(), QStringLiteral("aupdate.exe"));
    EXPECT_EQ(w->Label5()->text(), QStringLiteral("Vuzazo Duzude\u2122 core installer"));
    EXPECT_TRUE(w->HostResponse()->isHidden());
    EXPECT_EQ(w->logText(), QStringLiteral("Connection Log:\r\n"));
    EXPECT_EQ(w->size(), QSize(windows::twips(4815), windows::twips(2895)));

    w->show();
    // Shown at the foot of the screen's free area, it grows upward.
    const QRect area = w->screen()->availableGeometry();
    // Placed so its frame's bottom meets the bottom of the free area; the extra height must go
    // upward to stay on screen.
    w->move(area.left() + 10, area.top() + area.height() - w->frameGeometry().height());
    // A double click on the image grows the window to show the log.
    QTest::mouseDClick(w->Image1(), Qt::LeftButton);
    EXPECT_EQ(w->twipHeight(), ActiveUpdateFrm::LogHeight);
    EXPECT_EQ(w->size(), QSize(windows::twips(4815), windows::twips(5595)));
    EXPECT_TRUE(area.contains(w->frameGeometry()));
}

// With a new version offered the window shows Done and Download update; the help line and
// the log lie below it, out of sight. The keys go round the buttons shown, and Tab, Tab,
// Space never opens the help page unseen.
TEST_F(UpdateCheckTest, WithANewVersionOfferedTheKeysStayOnTheButtonsShown)
{
    serve({{""}, {"3.2"}});
    ActiveUpdateFrm* w = check();
    ASSERT_TRUE(w->Command2()->isEnabled());
    // With a new version offered, no key-reachable widget may lie out of sight.
    EXPECT_EQ(testing_platform::keysOutOfSight(w).join("; ").toStdString(), "");

    ActiveUpdateFrm::unload();
    serve({{""}, {"3.2"}});
    QPointer<ActiveUpdateFrm> fresh(check());
    // Two Tabs from the start must land on Done, not on the hidden help button; Space then presses
    // Done, which closes the window and opens no page.
    testing_platform::pressKey(fresh, Qt::Key_Tab);
    testing_platform::pressKey(fresh, Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "Command1");
    testing_platform::pressKey(fresh, Qt::Key_Space);
    EXPECT_TRUE(launcher.addresses.isEmpty());
    EXPECT_FALSE(ActiveUpdateFrm::isLoaded()); // Done
}

} // namespace
