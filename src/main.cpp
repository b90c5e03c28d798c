#include "mainwindow/MainForm.h"
#include "mainwindow/Startup.h"
#include "platform/DisplayCheck.h"
#include "platform/RealPlatform.h"

#include <QApplication>
#include <QStringList>

#include <string>
#include <vector>

namespace {

// "--game FOLDER": a game folder chosen on the command line (used by the demo run).
QString gameFolderArgument(const QStringList& arguments)
{
    const int i = arguments.indexOf(QStringLiteral("--game"));
    if (i >= 0 && i + 1 < arguments.size())
        return arguments.at(i + 1);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    // The window system the check settled on, where it differs from Qt's own choice, goes
    // to Qt as "-platform NAME" (which Qt takes out of the arguments again).
    platform::DisplayStart display = platform::requireDisplay(argc, argv);
    std::string platformOption = "-platform";
    std::vector<char*> qtArguments(argv, argv + argc);
    if (!display.platform.empty())
        qtArguments.insert(qtArguments.begin() + 1, {platformOption.data(), display.platform.data()});
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication app(qtArgumentCount, qtArguments.data());
    // Qt has its own connection to the display now.
    display.hold.release();
    QApplication::setApplicationName(QStringLiteral("Varnholt"));
    QApplication::setOrganizationName(QStringLiteral("Varnholt"));
    platform::installRealPlatform();
    mainwindow::startup::exitOnSignals();

    const QString gameFolder = gameFolderArgument(QApplication::arguments());
    app.setProperty("vrnhGameFolder", gameFolder);

    mainwindow::MainForm* form = mainwindow::MainForm::instance();
    form->Form_Load();
    form->show();
    form->Form_Activate();
    return app.exec();
}
