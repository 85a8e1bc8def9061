#include "app/Banners.h"

#include "core/VendorHost.h"
#include "core/Encoding.h"

namespace {
QString page(const QString& path)
{
    return QStringLiteral("http://") + VendorHost() + path;
}
} // namespace

bool BannersEnabled()
{
    return !VendorHost().isEmpty();
}

QString HomeBannerStartAddress(const QString& uid, const QString& version, const QString& searchText)
{
    if (!BannersEnabled()) return {};
    return page(QStringLiteral("/snd_home.asp?uid=")) + PercentEncoded(uid) + QStringLiteral("&ver=") + version
        + QStringLiteral("&srch=") + PercentEncoded(searchText) + QStringLiteral("&ver=1");
}

QString SkyBannerAddress(const QString& uid, const QString& searchText)
{
    if (!BannersEnabled()) return {};
    return page(QStringLiteral("/snd_sky.asp?uid=")) + PercentEncoded(uid) + QStringLiteral("&srch=")
        + PercentEncoded(searchText);
}

QString HomeBannerSearchAddress(const QString& uid, const QString& searchText)
{
    if (!BannersEnabled()) return {};
    return page(QStringLiteral("/snd_home.asp?uid=")) + PercentEncoded(uid) + QStringLiteral("&srch=")
        + PercentEncoded(searchText) + QStringLiteral("&ver=1");
}
