#pragma once

#include <QString>
#include <cstdint>

struct TFileVersion {
    bool ok = false;
    std::uint16_t major = 0, minor = 0, release = 0, build = 0;
};

// The version stamped into the executable file at `path` by the build.
TFileVersion ReadFileVersion(const QString& path);
// "major.minor.release.build", or "0.0.0" when the file carries no version.
QString GetVersionString(const QString& path);
