#pragma once

#include "core/Settings.h"

#include <QString>

// The vendor's web hosts, set in the settings store. There is no built-in
// host: a name in the code would be a server nobody here runs, and every
// banner, link and upload would carry the user's identifier and searches to
// it. With a host not set (the default) nothing is requested from it: each
// address built on it comes out empty and its users fall back or say so.

// Main host: banner pages and the information pages. Empty when not set.
inline QString VendorHost() { return SettingOrDefault(QStringLiteral("VendorHost"), QString()).trimmed(); }
// Second host: the advertising desk behind the "Advertise Here" label and
// the profile-update page. Empty when not set.
inline QString VendorHost2() { return SettingOrDefault(QStringLiteral("VendorHost2"), QString()).trimmed(); }
