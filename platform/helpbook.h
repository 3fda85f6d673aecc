#pragma once

#include <QList>
#include <QString>

#include <optional>

// One page of a help file, reached by its context number.
struct HelpTopic
{
    int Context = 0;
    QString Title;
    // The page in the HTML subset that QTextBrowser shows; links "topic:N" lead to other topics.
    QString Html;
};

// A help file as read: an XML document <helpfile title="..."> holding one
// <topic context="N" title="..."> per page, each with its HTML as text (usually in CDATA).
struct HelpBook
{
    QString Title;
    // In the order of the file, which is the order of the contents list.
    QList<HelpTopic> Topics;

    // The topic with the context number, or nullptr. With duplicate numbers the first one counts.
    const HelpTopic *Find(int context) const;
};

// Reads a help file. Returns nothing, with a sentence in *error if error is not null, when the
// file cannot be opened, is not well-formed, or has a topic without a whole-number context.
std::optional<HelpBook> ReadHelpBook(const QString &path, QString *error = nullptr);
