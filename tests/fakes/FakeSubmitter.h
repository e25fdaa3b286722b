// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/Submitter.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

// Records every job handed over and holds it until the test answers it, as a print system that takes its time. A
// file in `refuseAtOnce` is answered from within submit(), as a job that cannot go at all.
class FakeSubmitter final : public jobs::Submitter
{
public:
    std::optional<jobs::Submission> submit(const Job& job, QObject* context, Done done) override
    {
        handed.append(job);
        if (refuseAtOnce.contains(job.file))
            return dropped(QStringLiteral("not a regular file in the kept folder"),
                           QStringLiteral("fake refused at once: ") + job.file);
        m_pending.append({job, QPointer<QObject>(context), std::move(done)});
        return std::nullopt;
    }
    void finish() override { finished = true; }

    // The files handed over and not answered yet, oldest first.
    QStringList pendingFiles() const
    {
        QStringList files;
        for (const Pending& pending : m_pending)
            files.append(pending.job.file);
        return files;
    }
    QStringList handedFiles() const
    {
        QStringList files;
        for (const Job& job : handed)
            files.append(job.file);
        return files;
    }
    // Answers the oldest pending job of `queue`; false when none waits.
    bool answer(const QString& queue, const jobs::Submission& submission)
    {
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (m_pending.at(i).job.queue != queue)
                continue;
            const Pending pending = m_pending.takeAt(i);
            jobs::Submission answered = submission;
            // As the print system's own: a job file of ours goes once it has been taken.
            if (answered.outcome == jobs::Submission::Outcome::Accepted && pending.job.ours)
                answered.fileRemoved = QFile::remove(pending.job.file);
            if (pending.context)
                pending.done(answered);
            return true;
        }
        return false;
    }

    static jobs::Submission accepted() { return {}; }
    static jobs::Submission kept(jobs::KeptCause::Kind cause, const QString& reason)
    {
        jobs::Submission submission;
        submission.outcome = jobs::Submission::Outcome::Kept;
        submission.cause = cause;
        submission.reason = reason;
        submission.line = QStringLiteral("fake failed: ") + reason;
        return submission;
    }
    static jobs::Submission dropped(const QString& reason, const QString& line)
    {
        jobs::Submission submission;
        submission.outcome = jobs::Submission::Outcome::Dropped;
        submission.reason = reason;
        submission.line = line;
        return submission;
    }

    QList<Job> handed;
    QStringList refuseAtOnce;
    bool finished = false;

private:
    struct Pending
    {
        Job job;
        QPointer<QObject> context;
        Done done;
    };
    QList<Pending> m_pending;
};
