#include "app/untAbout.h"
#include "app/untMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The embedded browsers share one GL context set-up; it must be chosen
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationName(QStringLiteral("Sondera"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sondera"));
    // Names the desktop entry, so the running window groups with its
    // launcher; the installed icon of that name, or the drawn one when the
    // program is not installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(SONDERA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SONDERA_APP_ID), SonderaIcon()));
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
