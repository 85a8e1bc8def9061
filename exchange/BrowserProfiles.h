#pragma once

#include "exchange/BrowserEngine.h"

#include <QList>
#include <QString>

// Where browsers keep their search engines on this machine: Firefox's
// profiles (listed in profiles.ini; also as a Snap and a Flatpak) and the
// profiles of Chromium, Chrome, Brave, Edge and Vivaldi ("Default",
// "Profile N"; also as Flatpaks).

enum class TBrowserKind { Firefox, Chromium };

struct TBrowserProfile {
    TBrowserKind Kind = TBrowserKind::Firefox;
    // The browser as people call it, with the packaging when it is not the
    // usual one: "Firefox", "Firefox (Flatpak)", "Brave", ...
    QString Browser;
    // The profile's name as the browser shows it: Firefox's own, Chromium's
    // from "Local State" (its folder name when that names none).
    QString Name;
    // The profile folder.
    QString Folder;
    // The store inside it: search.json.mozlz4 or "Web Data".
    QString Store;
};

// The profiles under `home` (Chromium's configuration under `configHome`,
// which is $XDG_CONFIG_HOME or ~/.config) that hold a store, Firefox's
// first. Missing or unreadable places are passed over.
QList<TBrowserProfile> FindBrowserProfiles(const QString& home, const QString& configHome);
// The same for the user running the program.
QList<TBrowserProfile> FindBrowserProfiles();

// Chromium's file beside its profiles that names them, and its size limit.
inline constexpr char ChromiumLocalStateFileName[] = "Local State";
constexpr qsizetype MaxChromiumLocalStateSize = 16 * 1024 * 1024;

// Reads the engines of `source`: a profile folder of either browser (the
// store inside it) or the store file itself (told apart by its first bytes).
// A missing source, a folder without a store, and a file that is neither
// browser's store are refused, saying so; a browser's folder of profiles
// (Chromium's user-data folder, Firefox's folder with profiles.ini) is
// refused naming the profiles in it that hold a store, with the names the
// browser shows.
TBrowserEngineRead ReadBrowserEngines(const QString& source);
