// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <chrono>

namespace jobs {

struct JobLimits
{
    int connections = 256;                                    // at once; more wait in the listen backlog
    int connectionsPerPeer = 32;                              // at once from one remote address
    bool exemptLoopback = true;                               // local clients are not held to connectionsPerPeer
    std::chrono::milliseconds idle = std::chrono::minutes(5); // silent this long: closed, partial job discarded
    std::chrono::milliseconds slowSubmission = std::chrono::seconds(60); // an lpr still running: one line

    // A kept job is tried again this soon after it was kept, then after twice the last wait, up to keptRetryMax.
    std::chrono::milliseconds keptRetryFirst = std::chrono::seconds(5);
    std::chrono::milliseconds keptRetryMax = std::chrono::seconds(30);
    // Kept jobs beyond either limit are removed oldest first, each with a line; the newest one always stays.
    std::chrono::milliseconds keptMaxAge = std::chrono::days(7);
    qint64 keptMaxBytes = qint64(1) << 30;
    // How long termination waits for an lpr that is already running before the app ends without it.
    std::chrono::milliseconds lprWaitAtExit = std::chrono::seconds(30);

    // Free space a job may not eat into on the spool's file system: the smaller of the two.
    qint64 spoolFloorBytes = qint64(64) << 20;
    double spoolFloorShare = 0.01;
    // The free space is asked of the file system after this many bytes received, or this long after the last ask.
    qint64 spaceCheckBytes = qint64(4) << 20;
    std::chrono::milliseconds spaceCheckInterval = std::chrono::milliseconds(100);
};

} // namespace jobs
