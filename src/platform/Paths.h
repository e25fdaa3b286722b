// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Every file-system location the controller touches, so tests can point each one at a fixture.
struct Paths
{
    QString tempDir;          // private spool folder for job files, ends with "/"; empty when none could be had
    QString keptDir;          // where kept jobs wait across restarts, ends with "/"; empty: a folder in tempDir
    QString recentJobsFile;   // the list of recent jobs, kept across restarts; empty: kept in memory only
    QString stateRefused;     // why there is no private state folder for the two above; empty when there is one
    QString settingsFile;     // the preferences store
    QString vendorBackend;    // the vendor backend run for discovery
    QString installedBackend; // the backend in the print system's backend folder
    QString carriedBackend;   // the copy of the backend that ships with the app
    QString autostartDir;     // where login items live
    QString machineInfo;      // holds the pretty host name

    // The locations of a normal run, for the program at `applicationFilePath`.
    static Paths standard(const QString& applicationFilePath);
};

} // namespace platform
