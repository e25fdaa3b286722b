// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Moves the test process into network and mount namespaces of its own, with loopback up, so that the app can use its
// fixed port 6632 and the test can mount over system folders without touching the machine. Needs root; returns
// false (with the reason in `why`) otherwise.
bool enterPrivateNamespaces(QString* why);
