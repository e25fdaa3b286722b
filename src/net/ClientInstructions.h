// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace net {

// An address and port as a client types them: IPv6 addresses in brackets, "[fd00::2]:6632".
QString addressWithPort(const QString& address, quint16 port);

// What the user enters on another computer to add the shared printer, for the first of `addresses`; a text that
// says no network connection was found when there is none.
QString clientInstructions(const QStringList& addresses, quint16 port);

} // namespace net
