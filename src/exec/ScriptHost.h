#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace exec {

// What a script produced: a text, or a list of texts.
struct ScriptDescriptor
{
    QString text;
    std::optional<QStringList> items;

    // The text value; a list reads as its items joined by line breaks.
    QString stringValue() const { return items ? items->join(QLatin1Char('\n')) : text; }
    // The result coerced to a list: a single text becomes a list of one.
    QStringList asList() const { return items ? *items : QStringList{text}; }
};

// The error record that accompanies a failed run; either entry may be missing.
struct ScriptError
{
    std::optional<int> number;
    std::optional<QString> message;
};

// A result on success; otherwise no result and, when the host gives one, an error record.
struct ScriptOutcome
{
    std::optional<ScriptDescriptor> result;
    std::optional<ScriptError> error;
};

// The system scripting service: compiles and runs one script text and waits for it to end.
class ScriptHost
{
public:
    virtual ~ScriptHost() = default;
    virtual ScriptOutcome execute(const QString& source) = 0;
};

} // namespace exec
