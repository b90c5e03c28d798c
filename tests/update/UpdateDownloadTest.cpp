// "Download update": the signed updater is stored in the private update folder, checked,
// started with "-update", and the program ends; anything else is deleted and reported,
// and the program keeps running.

#include "support/UpdateTestBase.h"
#include "support/WindowChecks.h"

#include "platform/Numbers.h"
#include "update/UpdateFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace update_tests;
namespace fs = std::filesystem;
using namespace update;

namespace {

// An updater with every byte value in it.
QByteArray program()
{
    // The updater is a 30-byte shell script followed by the bytes 0 through 255, 286 bytes in all,
    // so the stored file must keep zero bytes and high bytes unchanged.
    QByteArray bytes("#!/bin/sh\necho updated\nexit 0\n");
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

QByteArray signedWith(const QByteArray& bytes, const update::SecretKey& key)
{
    // The Qt bytes are handed to SignUpdater as a string_view and the signed result is copied
    // back; the cast is needed because qsizetype is signed.
    const std::string s = update::SignUpdater(std::string_view(bytes.constData(), bytes.size()), key);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Signed with the test key pair's secret key; the test that installs the built-in key shows that
// this signature fails against any other public key.
QByteArray signedProgram() { return signedWith(program(), testKeys().secretKey); }

unsigned modeOf(const fs::path& p)
{
    // lstat reports a symlink's own mode, not its target's, so a planted link cannot pass for a
    // 0700 file.
    struct stat st {};
    ::lstat(p.c_str(), &st);
    // The mask keeps the permission bits along with setuid, setgid and sticky, and drops the
    // file-type bits, so 0700 compares directly.
    return st.st_mode & 07777;
}

class UpdateDownloadTest : public UpdateTestBase {
protected:
    // The check finds a new version; the download's reply comes next.
    ActiveUpdateFrm* offered(const Reply& download)
    {
        // The four replies answer the requests in order: the second carries the new version 3.2,
        // and the fourth is the updater the download fetches.
        serve({{""}, {"3.2"}, {""}, download});
        ActiveUpdateFrm* w = check();
        EXPECT_TRUE(w->Command2()->isEnabled());
        return w;
    }

    // Runs the download; true when the program ended.
    bool download(ActiveUpdateFrm* w)
    {
        try {
            // When the program ends, the click does not return: platform::EndedAtOnce is thrown
            // out of the handler, and catching it here is what separates an ended program from a
            // normal return.
            w->Command2_Click();
        } catch (const platform::EndedAtOnce&) {
            return true;
        }
        return false;
    }

    // These are the checks every refused download shares: nothing launched, the program still
    // running, neither update file left, the window failed at DownloadWidth by FailedHeight, and
    // Cancel the only enabled button.
    void expectRejected(ActiveUpdateFrm* w, const QString& status)
    {
        EXPECT_FALSE(terminator.ended());
        EXPECT_TRUE(launcher.programs.empty());
        EXPECT_FALSE(fs::exists(updateFolder() / "launch.exe"));
        EXPECT_FALSE(fs::exists(updateFolder() / "aupdate.exe"));
        EXPECT_TRUE(w->failed());
        EXPECT_EQ(w->Label3()->text().toStdString(), status.toStdString());
        EXPECT_EQ(w->Command1()->text(), QStringLiteral("Cancel"));
        EXPECT_TRUE(w->Command1()->isEnabled());
        EXPECT_FALSE(w->Command2()->isEnabled());
        EXPECT_EQ(w->twipWidth(), ActiveUpdateFrm::DownloadWidth);
        EXPECT_EQ(w->twipHeight(), ActiveUpdateFrm::FailedHeight);
        // The download bar no longer says the update starts: it shows what came.
        EXPECT_EQ(w->ccrpProgressBar2()->caption().toStdString(),
                  std::to_string(w->ccrpProgressBar2()->value()) + " KBytes");
    }

    const QString rejected = QString::fromLatin1(update::VerificationFailedStatus);
};

TEST_F(UpdateDownloadTest, SignedUpdaterIsStoredPrivatelyCheckedStartedAndTheProgramEnds)
{
    ActiveUpdateFrm* w = offered({signedProgram(), 100});

    EXPECT_TRUE(download(w));

    // Without a proxy the request lines carry no HTTP version; the proxy test expects "HTTP/1.0"
    // on the same request.
    const std::vector<QByteArray> requests = server().requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2], QByteArray("GET http://127.0.0.1/cgi-bin/download.cgi?aupdate.exe\r\n\r\n  "));
    EXPECT_EQ(requests[3], QByteArray("GET http://127.0.0.1/vrnh/update/aupdate.exe\r\n\r\n  "));
    // The download arrives as aupdate.exe but runs as launch.exe; once it succeeds, only
    // launch.exe is left.
    const fs::path updater = updateFolder() / "launch.exe";
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].program, text(updater));
    EXPECT_EQ(launcher.programs[0].arguments, QStringList({"-update"}));
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
    // Exactly the signed bytes run: the signature trailer is gone.
    EXPECT_EQ(QByteArray::fromStdString(fixtures::readFile(updater)), program());
    // Both the updater and its folder must be owner-only (0700); no group or other bits may
    // remain.
    EXPECT_EQ(modeOf(updater), 0700u);
    EXPECT_EQ(modeOf(updateFolder()), 0700u);
    EXPECT_FALSE(fs::exists(updateFolder() / "aupdate.exe"));
    EXPECT_FALSE(fs::exists(programFolder() / "launch.exe"));
    EXPECT_EQ(w->ccrpProgressBar2()->caption(), QStringLiteral("Starting update..."));
    // The bar counts whole KBytes, so a reply of under half a KByte gives a maximum of 0.
    EXPECT_EQ(w->ccrpProgressBar2()->maximum(), 0); // 0.37 KBytes
    EXPECT_EQ(w->Label3()->text(), QStringLiteral("Waiting for reply..."));
}

TEST_F(UpdateDownloadTest, ThroughTheProxyTheHeaderIsCutOffEvenWhenLongAndSplit)
{
    // The header is 17 + 10 + 2500 + 4 = 2531 bytes, far longer than one short line, and all of it
    // must be stripped before storing.
    const QByteArray header = "HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(2500, 'h') + "\r\n\r\n";
    // Large enough that the bar passes its first maximum of 55 KBytes.
    QByteArray big = program();
    // Each copy adds 286 bytes: 214 copies give 61204, still under 61440, so the loop stops at 215
    // copies, 61490 bytes.
    while (big.size() < 60 * 1024)
        big += program();
    const QByteArray signedBig = signedWith(big, testKeys().secretKey);
    // Through the proxy, the version reply also carries an HTTP header, which the check has to
    // strip to find "3.2".
    serve({{""}, {"HTTP/1.0 200 OK\r\n\r\n3.2"}, {""}, {header + signedBig, 1000}});
    // The proxy port is the test server's own, so the same server answers as the proxy.
    useProxy(QString::number(server().port()));
    ActiveUpdateFrm* w = check();
    ASSERT_TRUE(w->Command2()->isEnabled());

    EXPECT_TRUE(download(w));

    // Through the proxy, the request adds "HTTP/1.0" after the absolute URL.
    EXPECT_EQ(server().requests().at(3), QByteArray("GET http://127.0.0.1/vrnh/update/aupdate.exe HTTP/1.0\r\n\r\n  "));
    EXPECT_EQ(QByteArray::fromStdString(fixtures::readFile(updateFolder() / "launch.exe")), big);
    EXPECT_FALSE(fs::exists(updateFolder() / "aupdate.exe"));
    // The count covers the whole reply, header and trailer included, rounded half to even: 2531 +
    // 61490 bytes alone come to 62.52 KBytes.
    const int kilobytes = static_cast<int>(platform::roundHalfEven((header.size() + signedBig.size()) / 1024.0));
    EXPECT_GT(kilobytes, 55);
    // The bar's maximum started at 55 and must have grown to the final count, with the value
    // ending equal to it.
    EXPECT_EQ(w->ccrpProgressBar2()->maximum(), kilobytes);
    EXPECT_EQ(w->ccrpProgressBar2()->value(), kilobytes);
    EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
}

TEST_F(UpdateDownloadTest, ThroughTheProxyTheReplysHeaderDecidesWhetherItsBodyIsTaken)
{
    const QByteArray body = signedProgram();
    const QByteArray length = QByteArray::number(body.size());
    struct Case {
        const char* name;
        QByteArray reply;
        bool taken;
    };
    const Case cases[] = {
        {"no header: the whole reply is the updater", body, true},
        {"a success whose length fits", "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + body, true},
        {"not a success", "HTTP/1.0 404 Not Found\r\n\r\n" + body, false},
        {"a body shorter than its length",
         "HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(body.size() + 1) + "\r\n\r\n" + body, false},
        {"a header over 64 KiB", "HTTP/1.0 200 OK\r\nX-Filler: " + QByteArray(64 * 1024, 'h') + "\r\n\r\n" + body,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an unloaded window and empty recorders, so results from an earlier
        // case cannot satisfy a later one.
        ActiveUpdateFrm::unload();
        terminator.exitCodes.clear();
        launcher.programs.clear();
        serve({{""}, {"HTTP/1.0 200 OK\r\n\r\n3.2"}, {""}, {c.reply, 4000}});
        useProxy(QString::number(server().port()));
        ActiveUpdateFrm* w = check();
        ASSERT_TRUE(w->Command2()->isEnabled());

        EXPECT_EQ(download(w), c.taken);

        if (c.taken) {
            EXPECT_EQ(QByteArray::fromStdString(fixtures::readFile(updateFolder() / "launch.exe")), program());
            EXPECT_FALSE(fs::exists(updateFolder() / "aupdate.exe"));
            EXPECT_EQ(launcher.programs.size(), 1u);
            EXPECT_EQ(terminator.exitCodes, std::vector<int>{0});
            // Removing the stored updater matters because expectRejected in a later refused case
            // checks that launch.exe is absent.
            fs::remove(updateFolder() / "launch.exe");
        } else {
            // Every refused header gives the same status, which names the host.
            expectRejected(w, QStringLiteral("Invalid response from 127.0.0.1!"));
        }
    }
}

TEST_F(UpdateDownloadTest, AnythingButTheMakersExactSignedBytesIsDeletedAndTheProgramRunsOn)
{
    update::PublicKey otherPublic;
    update::SecretKey otherSecret;
    // A fresh libsodium key pair: its signature is well formed, but it does not match the public
    // key the program checks against.
    crypto_sign_keypair(otherPublic.data(), otherSecret.data());
    QByteArray changed = signedProgram();
    // Byte 10 is the 'e' that starts "echo"; flipping its lowest bit changes signed content
    // without changing the length.
    changed[10] = static_cast<char>(changed[10] ^ 0x01);
    QByteArray badMarker = signedProgram();
    badMarker[badMarker.size() - 1] = 'X';
    const QByteArray whole = signedProgram();

    struct Case {
        const char* name;
        QByteArray reply;
        qint64 limit = 0;   // 0: the program's own
        int kilobytes = -1; // the bar's final count, where the case is about it
    };
    const Case cases[] = {
        {"signed with another key", signedWith(program(), otherSecret)},
        {"a changed byte", changed},
        {"cut short by 10 bytes", whole.left(whole.size() - 10)},
        {"cut in half", whole.left(whole.size() / 2)},
        {"no signature", program()},
        {"a damaged marker", badMarker},
        {"only a trailer", whole.right(update::SignatureTrailerSize)},
        {"1.5 KBytes of noise", QByteArray(1536, 'n'), 0, 2},
        {"2.5 KBytes of noise", QByteArray(2560, 'n'), 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveUpdateFrm::unload();
        // MaxUpdateBytes is global state, so each case sets it again: 64 MiB when the case gives
        // 0.
        update::MaxUpdateBytes() = c.limit ? c.limit : 64 * 1024 * 1024;
        ActiveUpdateFrm* w = offered({c.reply});
        EXPECT_FALSE(download(w));
        expectRejected(w, rejected);
        if (c.kilobytes >= 0) {
            EXPECT_EQ(w->ccrpProgressBar2()->maximum(), c.kilobytes);
        }
    }
}

// Nothing was verified when the reply was too large or empty: the status says what happened.
TEST_F(UpdateDownloadTest, AReplyOverTheLimitOrEmptySaysWhatHappenedAndLeavesNothingBehind)
{
    const QByteArray whole = signedProgram();
    struct Case {
        const char* name;
        QByteArray reply;
        bool viaProxy;
        qint64 limit; // 0: the program's own
        QString status;
        int kilobytes; // what the bar shows at the end; -1: as far as the reply came
    };
    const QString nothing = QStringLiteral("The download failed: the server sent nothing.");
    // The expected texts show the limit as 1 MiB, 2 KiB, or a plain byte count; the last case's
    // limit is one byte below the signed updater's size.
    const Case cases[] = {
        {"a MiB and a byte", QByteArray(1024 * 1024 + 1, 'x'), false, 1024 * 1024,
         QStringLiteral("The download was stopped: the update is larger than 1 MiB."), -1},
        {"past a limit in KiB", QByteArray(3000, 'x'), false, 2048,
         QStringLiteral("The download was stopped: the update is larger than 2 KiB."), -1},
        {"past a limit in bytes", whole, false, whole.size() - 1,
         QStringLiteral("The download was stopped: the update is larger than %1 bytes.").arg(whole.size() - 1), -1},
        {"empty", QByteArray(), false, 0, nothing, 0},
        {"through the proxy, a header and no body", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true, 0, nothing,
         0},
        {"through the proxy, empty", QByteArray(), true, 0, nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveUpdateFrm::unload();
        // Every case sets the limit, so a small limit from one case cannot carry into the next.
        update::MaxUpdateBytes() = c.limit ? c.limit : 64 * 1024 * 1024;
        if (c.viaProxy) {
            serve({{""}, {"HTTP/1.0 200 OK\r\n\r\n3.2"}, {""}, {c.reply, 4000}});
            useProxy(QString::number(server().port()));
        } else {
            serve({{""}, {"3.2"}, {""}, {c.reply, 4000}});
        }
        ActiveUpdateFrm* w = check();
        ASSERT_TRUE(w->Command2()->isEnabled());

        EXPECT_FALSE(download(w));

        expectRejected(w, c.status);
        if (c.kilobytes >= 0) {
            EXPECT_EQ(w->ccrpProgressBar2()->caption().toStdString(), std::to_string(c.kilobytes) + " KBytes");
        }
        // Clearing the Use Proxy setting keeps a proxy case from carrying over into a following
        // direct one.
        settings.values.remove(QStringLiteral("Use Proxy"));
    }
}

TEST_F(UpdateDownloadTest, TheBuiltInKeyIsNotTheTestKeyAndRejectsTheTestSignature)
{
    EXPECT_NE(update::BuiltInUpdaterKey(), testKeys().publicKey);
    // With the built-in key installed, the test-signed updater must fail verification just like a
    // foreign signature.
    update::updaterKey() = update::BuiltInUpdaterKey();
    ActiveUpdateFrm* w = offered({signedProgram()});
    EXPECT_FALSE(download(w));
    expectRejected(w, rejected);
}

TEST_F(UpdateDownloadTest, ADownloadThatStallsOrCannotStartLeavesNothingBehind)
{
    {
        SCOPED_TRACE("stalls half way");
        // 300 ms of silence counts as a stall; the reply here stops after 200 bytes of the signed
        // updater.
        update::network().limits.receiveMs = 300;
        ActiveUpdateFrm* w = offered({signedProgram().left(200), 0, true});
        EXPECT_FALSE(download(w));
        expectRejected(w, QString::fromLatin1(update::TimedOutStatus));
    }
    {
        SCOPED_TRACE("the updater does not start");
        ActiveUpdateFrm::unload();
        // The launch fails after the updater was stored, so the check that follows shows
        // launch.exe is deleted again.
        launcher.succeed = false;
        ActiveUpdateFrm* w = offered({signedProgram()});
        EXPECT_FALSE(download(w));
        EXPECT_FALSE(terminator.ended());
        EXPECT_FALSE(fs::exists(updateFolder() / "launch.exe"));
        EXPECT_EQ(w->Label3()->text(), QStringLiteral("Cannot start the update program."));
        EXPECT_TRUE(w->failed());
    }
}

TEST_F(UpdateDownloadTest, CancellingADownloadThatDripsEndsItAtOnceAndLeavesNothingBehind)
{
    // The long reply limit keeps the overall timeout from ending the drip before the scripted
    // cancel.
    update::network().limits.replyMs = 30000;
    // One byte every 50 ms: the whole updater would take half a minute.
    ActiveUpdateFrm* w = offered({signedProgram(), 1, false, false, 50});
    // The QPointer turns null once the window is deleted, which is checked at the end.
    QPointer<ActiveUpdateFrm> window(w);
    bool fileWhileDripping = false;
    QString caption;
    QElapsedTimer sinceCancel;
    // The click can only happen while Command2_Click is still running, so the download must keep
    // the event loop turning; the timer fires 300 ms after the status shows "Waiting for
    // reply...".
    QObject::connect(w->HostResponse(), &QLineEdit::textChanged, w, [&](const QString& status) {
        if (status != QLatin1String("Waiting for reply..."))
            return;
        QTimer::singleShot(300, w, [&] {
            // A partial aupdate.exe is expected to exist while bytes are still arriving.
            fileWhileDripping = fs::exists(updateFolder() / "aupdate.exe");
            caption = w->Command1()->text();
            // The clock starts just before the click, so the elapsed time measures only how long
            // the cancel takes to end the download.
            sinceCancel.start();
            QTest::mouseClick(w->Command1(), Qt::LeftButton);
        });
    });

    EXPECT_FALSE(download(w));

    ASSERT_TRUE(sinceCancel.isValid()) << "the download ended before the user acted";
    EXPECT_LT(sinceCancel.elapsed(), 2000);
    EXPECT_EQ(caption, QStringLiteral("Cancel"));
    EXPECT_TRUE(fileWhileDripping);
    EXPECT_FALSE(fs::exists(updateFolder() / "aupdate.exe"));
    EXPECT_FALSE(fs::exists(updateFolder() / "launch.exe"));
    EXPECT_TRUE(launcher.programs.empty());
    EXPECT_FALSE(terminator.ended());
    // A cancel is not a failure: the window unloads, the busy cursor is restored and no error
    // sound plays.
    EXPECT_FALSE(ActiveUpdateFrm::isLoaded());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(sound.names().contains(QStringLiteral("error.wav")));
    QElapsedTimer waited;
    waited.start();
    // The server may notice the dropped connection only after the test's checks, so this polls for
    // up to 3 s.
    while (!server().clientLeftEarly() && waited.elapsed() < 3000)
        QTest::qWait(20);
    EXPECT_TRUE(server().clientLeftEarly());
    // The window is removed with a deferred delete, so the posted deletion must be delivered
    // before the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

TEST_F(UpdateDownloadTest, PlantedLinksAreNeverFollowed)
{
    // The file both planted links point to; it must keep its text.
    const fs::path outside = cacheFolder() / "outside.txt";
    fixtures::writeFile(outside, "keep me");
    {
        SCOPED_TRACE("links named like the update files");
        fs::create_directories(updateFolder());
        // The folder is opened to everyone, and the download must tighten it back to 0700 (checked
        // below).
        fs::permissions(updateFolder(), fs::perms::all, fs::perm_options::replace); // opened up: closed again
        // Links at both update-file names must be replaced, not written through.
        fs::create_symlink(outside, updateFolder() / "aupdate.exe");
        fs::create_symlink(outside, updateFolder() / "launch.exe");
        ActiveUpdateFrm* w = offered({signedProgram()});
        EXPECT_TRUE(download(w));
        EXPECT_EQ(fixtures::readFile(outside), "keep me");
        EXPECT_FALSE(fs::is_symlink(updateFolder() / "launch.exe"));
        EXPECT_EQ(QByteArray::fromStdString(fixtures::readFile(updateFolder() / "launch.exe")), program());
        EXPECT_EQ(modeOf(updateFolder()), 0700u);
    }
    {
        SCOPED_TRACE("the update folder is a link");
        ActiveUpdateFrm::unload();
        // The first block ended the program and launched the updater, so the recorders are cleared
        // first.
        terminator.exitCodes.clear();
        launcher.programs.clear();
        const fs::path elsewhere = cacheFolder() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::remove_all(updateFolder());
        // The update folder itself is now a directory link, and storing must refuse it rather than
        // write into its target.
        fs::create_directory_symlink(elsewhere, updateFolder());
        ActiveUpdateFrm* w = offered({signedProgram()});
        EXPECT_FALSE(download(w));
        EXPECT_FALSE(terminator.ended());
        EXPECT_TRUE(w->Label3()->text().startsWith(QStringLiteral("Cannot store the update: ")));
        // Nothing may have been written through the link, not even a partial file.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_TRUE(w->failed());
    }
}

// Download update pressed from the keyboard and refused: Enter presses the highlighted
// Cancel, not the help line's "here" that the failure brought into view.
TEST_F(UpdateDownloadTest, AfterAFailedDownloadEnterPressesTheHighlightedCancel)
{
    // Unsigned bytes are refused; the QPointer is needed because the key presses can unload the
    // window.
    QPointer<ActiveUpdateFrm> w = offered({program()}); // unsigned: refused
    // Tab is pressed at most 10 times until Download update has focus, so the test cannot loop
    // forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != w->Command2(); ++i)
        testing_platform::pressKey(w, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w->Command2());
    // Space presses the focused button, starting the download from the keyboard.
    testing_platform::pressKey(w, Qt::Key_Space);
    expectRejected(w, rejected);
    EXPECT_TRUE(w->Command1()->isDefault());

    // Return must press Cancel, which unloads the window; had it followed the help line's link, an
    // address would have been opened.
    testing_platform::pressKey(w, Qt::Key_Return);
    EXPECT_TRUE(launcher.addresses.isEmpty());
    EXPECT_FALSE(ActiveUpdateFrm::isLoaded());
}

} // namespace
