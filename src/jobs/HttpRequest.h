// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

namespace jobs {

// No request line is longer than this, so a connection is judged on at most its first so many bytes.
constexpr qsizetype httpDecisionBytes = 512;

enum class HttpVerdict {
    Undecided, // what came so far can still begin a request line
    Request,   // a whole request line: a web client, not a print job
    NotHttp,   // cannot be one: the bytes are a job's
};

struct HttpDecision
{
    HttpVerdict verdict = HttpVerdict::Undecided;
    bool post = false; // the request line's method is POST
};

// Whether the first bytes of a connection are an HTTP/1.x request line: an uppercase method, one blank, a target
// without blanks or control characters, one blank, "HTTP/1." and a digit, CR LF. Strict, so that no printer language
// and no plain text is taken for one.
HttpDecision httpRequestLine(QByteArrayView head);

} // namespace jobs
