// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobFiles.h"
#include "jobs/KeptCause.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace jobs {

// What became of one job handed to the print system.
struct Submission
{
    enum class Outcome {
        // The print system has it.
        Accepted,
        // It cannot take it now; trying again later may succeed.
        Kept,
        // It refused this job for the job's own sake, or the job could not go at all; trying again would not help.
        Dropped,
    };

    Outcome outcome = Outcome::Accepted;
    // Kept: the kind of trouble.
    KeptCause::Kind cause = KeptCause::Kind::NoAnswer;
    // Kept and dropped: why, in the print system's words where it gave some; empty when it gave none.
    QString reason;
    // Kept and dropped: the diagnostic line that tells of the failure, written by whoever decides whether it is news.
    QString line;
    // Accepted: the job file of one of ours was removed, as it is once the print system has it.
    bool fileRemoved = false;
    // Accepted: the print system's number for the job, when it was learnt.
    std::optional<int> printJobId;
    // Accepted: the submitter looked for that number, so what becomes of the job can be followed.
    bool followed = false;
    // Kept: the scheduler may hold the job from this hand-over; the next one asks first.
    std::optional<FailedHandOver> earlier;
};

// Hands job files to a print queue and says what became of each. One at a time or many: the order is the caller's.
class Submitter
{
public:
    struct Job
    {
        QString file;
        QString queue;
        // A job file of ours: marked while it is handed over, and removed once the print system has it. A file of the
        // caller's is only handed over.
        bool ours = false;
        // It waited in the kept folder, where anything may have been put in its place since.
        bool fromKeptFolder = false;
        // An earlier hand-over of it that the scheduler may hold: it is not sent again when the scheduler completed
        // that job or holds it whole.
        std::optional<FailedHandOver> earlier = {};
    };
    using Done = std::function<void(const Submission&)>;

    virtual ~Submitter() = default;

    // Hands the job over. Absent when it is on its way: `done` then learns its end from the event loop, never from
    // inside submit(), and not at all once `context` is gone. A job that cannot go at all is answered here, `done`
    // is never called, and nothing was handed over.
    virtual std::optional<Submission> submit(const Job& job, QObject* context, Done done) = 0;

    // The app ends: jobs still on their way are answered as soon as the print system has spoken, without asking
    // it anything more.
    virtual void finish() = 0;
};

} // namespace jobs
