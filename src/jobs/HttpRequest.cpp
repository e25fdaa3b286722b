// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/HttpRequest.h"

#include <algorithm>

namespace jobs {

namespace {

// Longer than any method a web client sends.
constexpr qsizetype methodLimit = 16;

bool isMethodCharacter(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isTargetCharacter(char c)
{
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (too large).
    return c > ' ' && c < 0x7f;
}

} // namespace

// Walks the line part by part: the first byte that does not fit gives NotHttp, while running out
// of bytes within the limits gives Undecided, as an empty head does. Nothing is kept between
// calls, so each one needs the head from its first byte.
HttpDecision httpRequestLine(QByteArrayView head)
{
    const qsizetype size = head.size();
    qsizetype at = 0;
    while (at < size && at < methodLimit && isMethodCharacter(head[at]))
        ++at;
    // Must come before head[at] is read below, which would otherwise lie past the end.
    if (at == size)
        return {at < methodLimit ? HttpVerdict::Undecided : HttpVerdict::NotHttp};
    if (at == 0 || head[at] != ' ')
        return {HttpVerdict::NotHttp};
    const bool post = head.first(at) == QByteArrayView("POST");

    const qsizetype targetStart = ++at;
    while (at < size && isTargetCharacter(head[at]))
        ++at;
    if (at == size)
        return {size < httpDecisionBytes ? HttpVerdict::Undecided : HttpVerdict::NotHttp};
    if (at == targetStart || head[at] != ' ')
        return {HttpVerdict::NotHttp};
    ++at;

    constexpr QByteArrayView version("HTTP/1.");
    const QByteArrayView rest = head.sliced(at);
    // Only what has come is compared: "HT" still fits, "HX" does not.
    const qsizetype compared = std::min(rest.size(), version.size());
    if (rest.first(compared) != version.first(compared))
        return {HttpVerdict::NotHttp};
    // Equal length is not enough either, as the digit must follow.
    if (rest.size() <= version.size())
        return {at + rest.size() < httpDecisionBytes ? HttpVerdict::Undecided : HttpVerdict::NotHttp};
    const char digit = rest[version.size()];
    if (digit < '0' || digit > '9')
        return {HttpVerdict::NotHttp};
    constexpr QByteArrayView lineEnd("\r\n");
    const QByteArrayView end = rest.sliced(version.size() + 1);
    const qsizetype endCompared = std::min(end.size(), lineEnd.size());
    if (end.first(endCompared) != lineEnd.first(endCompared))
        return {HttpVerdict::NotHttp};
    // Nothing after the digit, or a lone CR, waits for more.
    if (end.size() < lineEnd.size())
        return {size < httpDecisionBytes ? HttpVerdict::Undecided : HttpVerdict::NotHttp};
    return {HttpVerdict::Request, post};
}

} // namespace jobs
