/*
 * Reads an XML help file into a HelpBook in one forward pass, giving up with nullopt and a message
 * at the first failure, and finds topics in it by context number.
 */
#include "platform/helpbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

namespace {

void Fail(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
}

} // namespace

const HelpTopic *HelpBook::Find(int context) const
{
    // The pointer returned leads into Topics and holds only while that list is unchanged.
    for (const HelpTopic &topic : Topics) {
        if (topic.Context == context) {
            return &topic;
        }
    }
    return nullptr;
}

std::optional<HelpBook> ReadHelpBook(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(error, file.errorString());
        return std::nullopt;
    }
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("helpfile")) {
        Fail(error, QCoreApplication::translate("HelpBook", "The file is not a help file."));
        return std::nullopt;
    }
    HelpBook book;
    book.Title = xml.attributes().value(QLatin1String("title")).toString();
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("topic")) {
            // Unless skipped, an unknown element's end tag would end the loop and lose the topics
            // after it.
            xml.skipCurrentElement();
            continue;
        }
        HelpTopic topic;
        bool ok = false;
        topic.Context = xml.attributes().value(QLatin1String("context")).toInt(&ok);
        if (!ok || topic.Context < 0) {
            Fail(error,
                QCoreApplication::translate(
                    "HelpBook", "Line %1: a topic needs a context number of 0 or more.")
                    .arg(xml.lineNumber()));
            return std::nullopt;
        }
        topic.Title = xml.attributes().value(QLatin1String("title")).toString();
        // This reads past the topic's end tag, so the loop resumes at the next sibling. Child tags
        // are dropped and their text kept, so markup must be escaped or in CDATA to survive.
        topic.Html = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        book.Topics.append(topic);
    }
    // The loop also ends on malformed XML, which only this check tells from the end of the root
    // element.
    if (xml.hasError()) {
        Fail(error,
            QCoreApplication::translate("HelpBook", "Line %1: %2")
                .arg(xml.lineNumber())
                .arg(xml.errorString()));
        return std::nullopt;
    }
    return book;
}
