// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Moves the test process into network and mount namespaces of its own, with loopback up, so that the app can use its
// fixed port 6632 and the test can mount over system folders without touching the machine. Needs root; returns
// false (with the reason in `why`) otherwise.
bool enterPrivateNamespaces(QString* why);

// Inside those namespaces, what an attached printer needs at start-up: a backend folder of the namespace's own that
// already holds the backend the app carries, and on a tmpfs over /opt a vendor backend that lists the capture printer.
// A finished setup then starts without installing or alerting, and without touching the machine's folders.
bool mountAttachedCapturePrinter(QString* why);
