#include "app/ProgramIdentity.h"
#include "app/untMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The embedded browsers share one GL context set-up; it must be chosen
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ApplyProgramIdentity();
    TfrmMain frmMain;
    frmMain.show();
    return app.exec();
}
