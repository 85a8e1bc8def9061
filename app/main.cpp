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
    QApplication::setWindowIcon(SonderaIcon());
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
