#include "mainwindow/MainForm.h"
#include "mainwindow/Startup.h"
#include "platform/DisplayCheck.h"
#include "platform/RealPlatform.h"

#include <QApplication>
#include <QStringList>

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
    platform::requireDisplay(argc, argv);
    QApplication app(argc, argv);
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
