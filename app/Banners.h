#pragma once

#include <QString>

// Banner pages live on the vendor's main host (core/VendorHost.h). With no
// host set there are no banners: every address below comes out empty.

// A vendor host is set, so banners are shown.
bool BannersEnabled();

// Banner addresses. The identifier and the search text are percent-encoded
// so that neither can add or cut parameters; the version string is digits
// and dots.
// Home banner at start-up.
QString HomeBannerStartAddress(const QString& uid, const QString& version, const QString& searchText);
// Side banner, navigated first at each search.
QString SkyBannerAddress(const QString& uid, const QString& searchText);
// Home banner, navigated second at each search.
QString HomeBannerSearchAddress(const QString& uid, const QString& searchText);
