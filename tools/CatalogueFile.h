#pragma once

// Reading and writing files for the commands of sondera-catalogue. Every
// failure is a TFailure (exit status 1) whose message names the file.

#include "catalogue/Des.h"

#include <pugixml.hpp>

#include <QByteArray>
#include <QString>

// The bytes of the file at `path`.
QByteArray ReadWholeFile(const QString& path);

// The decrypted bytes of the catalogue file at `path`.
QByteArray DecryptCatalogueFile(const QString& path, const TTripleDes& cipher);

// Parses the decrypted document of `path` as the program would load it; a
// document the program would refuse fails with the reason.
void LoadCatalogue(const QString& path, const TTripleDes& cipher, pugi::xml_document& doc);

// Encrypts `plain` into the catalogue file `path`, which is replaced only
// once it has been written in full.
void WriteCatalogueFile(const QString& path, const QByteArray& plain, const TTripleDes& cipher);

// The first section element (in document order) titled `title`; without a
// title, the first category of the first section, or that section when it
// has no category. Null when there is none.
pugi::xml_node TargetCategory(const pugi::xml_document& doc, const QString* title);

