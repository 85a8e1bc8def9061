#pragma once

#include <QStringList>

// The names listed by the country box of the profile form.
const QStringList& CountryNames();
