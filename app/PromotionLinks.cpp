#include "app/PromotionLinks.h"

#include "core/VendorHost.h"

namespace {
// Empty when the host is not set: there is nothing to open.
QString onHost(const QString& host, const QString& path)
{
    if (host.isEmpty()) return {};
    return QStringLiteral("http://") + host + u'/' + path;
}
} // namespace

QUrl AdvertisingPageUrl()
{
    return QUrl(onHost(VendorHost(), QStringLiteral("advertising.htm")));
}

QUrl SuggestionPageUrl()
{
    return QUrl(onHost(VendorHost(), QStringLiteral("snd_suggest.htm")));
}

QUrl AdvertiseLabelUrl()
{
    return QUrl(onHost(VendorHost2(), QStringLiteral("advertise.asp")));
}

QString DownloadPageAddress()
{
    return onHost(VendorHost(), QStringLiteral("snd_download.asp"));
}

QString TellAFriendSubject()
{
    return QStringLiteral("Check out the new Internet Sondera from Veltrana");
}

QString TellAFriendText()
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("I've been using the new Internet Sondera from Veltrana, and I thought you might want to try it. "
                          "Searching different internet sites is really quick and easy. ")
        + crlf + crlf
        + QStringLiteral("Sondera was fast and easy to install, and it's safe to use--it keeps my information private.")
        + crlf + crlf
        + QStringLiteral("Want to try it out? You can find it at ") + DownloadPageAddress();
}
