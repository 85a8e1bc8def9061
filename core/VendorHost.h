#pragma once

#include "core/Settings.h"

#include <QString>

// The vendor's web hosts. Both can be overridden in the settings store; the
// defaults below are used when the setting is missing or empty and are never
// written into the store.

// Main host: banner pages and the information pages.
inline QString DefaultVendorHost() { return QStringLiteral("www.veltrana.com"); }
// Second host: the advertising desk behind the "Advertise Here" label.
inline QString DefaultVendorHost2() { return QStringLiteral("ads.veltrana.com"); }

// Read afresh on every call, like every other setting.
inline QString VendorHost() { return SettingOrDefault(QStringLiteral("VendorHost"), DefaultVendorHost()); }
inline QString VendorHost2() { return SettingOrDefault(QStringLiteral("VendorHost2"), DefaultVendorHost2()); }
