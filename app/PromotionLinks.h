#pragma once

#include <QString>
#include <QUrl>

// Pages on the vendor's web server that the program opens in the user's own
// browser or names in a message. Hosts are read from the settings each time;
// with the host a page lives on not set, its address is empty.

// "Advertise in Sondera" and the "Advertise Here" label.
QUrl AdvertisingPageUrl();
// "Suggest a Search Engine" in the Help menu.
QUrl SuggestionPageUrl();
// The "Advertise Here" label's own target on the second host.
QUrl AdvertiseLabelUrl();
// The download page named in the Tell a Friend message.
QString DownloadPageAddress();

// The Tell a Friend message.
QString TellAFriendSubject();
QString TellAFriendText();
