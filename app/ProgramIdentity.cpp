#include "app/ProgramIdentity.h"

#include "app/untAbout.h"

#include <QApplication>
#include <QIcon>

void ApplyProgramIdentity()
{
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationName(QStringLiteral("Sondera"));
    // Names the desktop entry, so the running window groups with its
    // launcher; the installed icon of that name, or the drawn one when the
    // program is not installed.
    QGuiApplication::setDesktopFileName(QStringLiteral(SONDERA_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(SONDERA_APP_ID), SonderaIcon()));
}
