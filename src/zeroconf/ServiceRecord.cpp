// SPDX-License-Identifier: GPL-3.0-or-later
#include "zeroconf/ServiceRecord.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace zeroconf {

namespace {

// Builds the announcement as plain data. printerService() joins the name from instanceName() with
// the strings from txtRecord(), which takes make, model and command set out of the device ID
// through parseDeviceId() and turns the languages into MIME types with pdlList(). No state is kept
// between calls. The limits count UTF-8 bytes, not QString's UTF-16 units, so names and TXT
// strings are both cut by utf8Prefix().
qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The text up to its first character boundary.
QString firstCharacter(const QString& text)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() gives -1 when there is no further boundary, as in an empty text, and left()
    // takes a negative count as the whole text; hence the floor of 0.
    return text.left(qMax<qsizetype>(boundaries.toNextBoundary(), 0));
}

// DNS-SD forbids ASCII control characters in an instance name.
QString withoutControls(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            kept += c;
    }
    return kept.trimmed();
}

QByteArray txtString(const char* key, const QString& value)
{
    // The key and the equals sign count towards the limit: "usb_MFG=" takes 8 of the 255 bytes and
    // leaves 247 for the value.
    return utf8Prefix(QLatin1String(key) + QLatin1Char('=') + value, txtStringLimit);
}

} // namespace

QByteArray utf8Prefix(const QString& text, qsizetype limit)
{
    if (utf8Size(text) <= limit)
        return text.toUtf8();
    // Grapheme boundaries: a letter never loses its accent, nor an emoji half of its pair.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        bytes += utf8Size(QStringView(text).mid(kept, next - kept));
        // The character that passes the limit is dropped whole: "ab€" with a limit of 4 gives sums
        // of 1, 2 and 5 and keeps "ab". A limit of 0 or less keeps nothing, which instanceName()
        // relies on.
        if (bytes > limit)
            break;
        kept = next;
    }
    return text.left(kept).toUtf8();
}

QString instanceName(const QString& printerName, const QString& computerName)
{
    const QString printer = withoutControls(printerName);
    const QString computer = withoutControls(computerName);
    if (computer.isEmpty())
        return QString::fromUtf8(utf8Prefix(printer, instanceNameLimit));
    if (printer.isEmpty())
        return QString::fromUtf8(utf8Prefix(computer, instanceNameLimit)).trimmed();
    const QString separator = QStringLiteral(" @ ");
    // With "Office" as the computer, 63 - 3 - 6 leaves 54 bytes for the printer. A computer name
    // of 60 bytes or more makes this 0 or negative, and the printer's part comes out empty.
    const qsizetype room = instanceNameLimit - utf8Size(separator) - utf8Size(computer);
    // A cut can end just after a blank; trimming keeps a second blank from standing before the
    // separator.
    QString shortPrinter = QString::fromUtf8(utf8Prefix(printer, room)).trimmed();
    if (!shortPrinter.isEmpty())
        return shortPrinter + separator + computer;
    // Even a one-character printer name leaves too little room: the computer's name gives way too.
    shortPrinter = firstCharacter(printer);
    // A first character of one byte leaves 63 - 3 - 1 = 59 bytes for the computer's name.
    const qsizetype left = instanceNameLimit - utf8Size(separator) - utf8Size(shortPrinter);
    return shortPrinter + separator + QString::fromUtf8(utf8Prefix(computer, left)).trimmed();
}

DeviceId parseDeviceId(const QString& deviceId)
{
    DeviceId id;
    // Pairs "KEY:value;"; the first of each key counts, whichever of its two spellings it uses.
    for (const QString& pair : deviceId.split(QLatin1Char(';'))) {
        const qsizetype colon = pair.indexOf(QLatin1Char(':'));
        // Skips pieces without a colon, such as the empty one after the last semicolon, and pieces
        // without a key. Later colons stay part of the value.
        if (colon <= 0)
            continue;
        const QString key = pair.left(colon).trimmed().toUpper();
        const QString value = pair.mid(colon + 1).trimmed();
        QString* field = nullptr;
        if (key == QLatin1String("MFG") || key == QLatin1String("MANUFACTURER"))
            field = &id.manufacturer;
        else if (key == QLatin1String("MDL") || key == QLatin1String("MODEL"))
            field = &id.model;
        else if (key == QLatin1String("CMD") || key == QLatin1String("COMMAND SET"))
            field = &id.commandSet;
        // An empty value leaves the field open, so "MFG:;MANUFACTURER:Acme;" still yields "Acme".
        if (field && field->isEmpty())
            *field = value;
    }
    return id;
}

QString pdlList(const QString& commandSet)
{
    QStringList types;
    for (const QString& language : commandSet.split(QLatin1Char(','))) {
        const QString name = language.trimmed().toUpper();
        QString type;
        if (name == QLatin1String("PCL"))
            type = QStringLiteral("application/vnd.hp-PCL");
        else if (name == QLatin1String("POSTSCRIPT") || name == QLatin1String("PS"))
            type = QStringLiteral("application/postscript");
        else if (name == QLatin1String("PDF"))
            type = QStringLiteral("application/pdf");
        // Two names can mean one type: "PS,POSTSCRIPT" lists application/postscript once.
        if (!type.isEmpty() && !types.contains(type))
            types.append(type);
    }
    return types.join(QLatin1Char(','));
}

QList<QByteArray> txtRecord(const QString& printerName, const QString& deviceId, const QString& computerName)
{
    const DeviceId id = parseDeviceId(deviceId);
    // The device ID names the make and model best; the listed name stands in when the ID is not known.
    QString makeAndModel = printerName.trimmed();
    if (!id.model.isEmpty()) {
        // Keeps the make from standing twice: with the make "Acme", the model "Acme 100" stays as
        // it is and the model "100" becomes "Acme 100".
        makeAndModel = id.manufacturer.isEmpty() || id.model.startsWith(id.manufacturer, Qt::CaseInsensitive)
                           ? id.model
                           : id.manufacturer + QLatin1Char(' ') + id.model;
    }
    const QString model = id.model.isEmpty() ? makeAndModel : id.model;

    QList<QByteArray> record{txtString("txtvers", QStringLiteral("1")), txtString("qtotal", QStringLiteral("1")),
                             txtString("ty", makeAndModel),
                             txtString("product", QLatin1Char('(') + model + QLatin1Char(')'))};
    if (!id.manufacturer.isEmpty())
        record.append(txtString("usb_MFG", id.manufacturer));
    if (!id.model.isEmpty())
        record.append(txtString("usb_MDL", id.model));
    if (!id.commandSet.isEmpty())
        record.append(txtString("usb_CMD", id.commandSet));
    const QString pdl = pdlList(id.commandSet);
    if (!pdl.isEmpty())
        record.append(txtString("pdl", pdl));
    record.append(txtString("note", computerName.trimmed()));
    record.append(txtString("priority", QStringLiteral("50")));
    return record;
}

Service printerService(const QString& printerName, const QString& deviceId, const QString& computerName, quint16 port)
{
    return {instanceName(printerName, computerName), port, txtRecord(printerName, deviceId, computerName)};
}

QString dialogInstructions(const QString& instanceName)
{
    return QCoreApplication::translate(
               "ServiceRecord",
               "Computers on this network can also find the printer in their printer dialog as \"%1\".")
        .arg(instanceName);
}

} // namespace zeroconf
