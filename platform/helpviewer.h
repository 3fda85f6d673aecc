#pragma once

#include "platform/helpbook.h"

#include <QDialog>

class QListWidget;
class QTextBrowser;
class QUrl;

// The window that shows help topics: the contents on the left, the current topic on the right, the
// topic's title as the window title. Esc or Close hides it; HelpContext (help.h) shows it again.
class THelpViewer : public QDialog
{
    Q_OBJECT

public:
    explicit THelpViewer(QWidget *parent = nullptr);

    // Replaces the topics that the contents list offers and that ShowTopic can show. The file name
    // is the one the program asked for, and appears in messages about missing topics.
    void SetBook(const HelpBook &book, const QString &fileName);

    // Shows the topic with the context number and selects it in the contents. Returns false and
    // shows a "Topic not found" page when the book has no such topic.
    bool ShowTopic(int context);

    // Empties the contents and shows a page about a help file that could not be read.
    void ShowUnreadableFile(const QString &fileName, const QString &reason);

    // The context number of the topic on show, or -1 when a message page is shown.
    int CurrentContext() const { return m_currentContext; }

    // The words of the page on show, without markup.
    QString PageText() const;

private:
    void ShowPage(const QString &title, const QString &html, int context);
    void ContentsRowChanged(int row);
    void LinkClicked(const QUrl &url);

    HelpBook m_book;
    QString m_fileName;
    int m_currentContext = -1;
    QListWidget *m_contents = nullptr;
    QTextBrowser *m_page = nullptr;
};
