#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The one place where text is encoded for addresses and form bodies, so that
// search requests, banners and the form-post client agree on what is safe.

// Percent-encodes text for an address: UTF-8, every byte outside
// A-Z a-z 0-9 - . _ ~ as %XX (a space is %20).
QString PercentEncoded(const QString& text);

// Encodes text as one application/x-www-form-urlencoded name or value: UTF-8,
// A-Z a-z 0-9 and "*-._" kept, a space as "+", every other byte as %XX. A
// value holding "&", "=", "+" or "%" therefore arrives intact.
QByteArray FormEncoded(const QString& text);

// Undoes FormEncoded for one name or value: "+" is a space, %XX a byte, the
// bytes read as UTF-8. Text that was never encoded comes back unchanged
// unless it holds "+" or "%".
QString FormDecoded(QStringView text);
