#include "app/ProgramIdentity.h"

#include "app/untAbout.h"

#include <QApplication>

void ApplyProgramIdentity()
{
    QApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QApplication::setApplicationName(QStringLiteral("Sondera"));
    QApplication::setWindowIcon(SonderaIcon());
}
