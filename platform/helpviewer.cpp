/*
 * Builds the help window and keeps its contents list, its page and its title in step. A choice in
 * the list and a click on a link both lead to ShowTopic, which looks the number up in the current
 * book and hands a topic or a message page to ShowPage. ShowPage alone changes what is on show.
 * SetBook replaces only the topics and the list, so a call of ShowTopic has to follow it before
 * the page matches the new book.
 */
#include "platform/helpviewer.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The item data role under which each contents row carries its topic's context number.
constexpr int ContextRole = Qt::UserRole;

// The heading is escaped here, but the body goes in as HTML, so callers must escape any outside
// text they put into it.
QString MessagePage(const QString &heading, const QString &body)
{
    return QStringLiteral("<h2>%1</h2>%2").arg(heading.toHtmlEscaped(), body);
}

} // namespace

THelpViewer::THelpViewer(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setSizeGripEnabled(true);
    // Help stays open beside the program's windows; it must not keep the program running once the
    // main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *contentsPane = new QWidget;
    auto *contentsLayout = new QVBoxLayout(contentsPane);
    contentsLayout->setContentsMargins(0, 0, 0, 0);
    auto *contentsLabel = new QLabel(tr("&Contents"));
    QFont bold = contentsLabel->font();
    bold.setBold(true);
    contentsLabel->setFont(bold);
    m_contents = new QListWidget;
    m_contents->setObjectName(QStringLiteral("Contents"));
    m_contents->setWordWrap(true);
    m_contents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contents->setSpacing(2);
    // The buddy makes the label's mnemonic, Alt+C, move the focus to the list.
    contentsLabel->setBuddy(m_contents);
    contentsLayout->addWidget(contentsLabel);
    contentsLayout->addWidget(m_contents);

    m_page = new QTextBrowser;
    m_page->setObjectName(QStringLiteral("Page"));
    // Links lead to other topics only; the browser must not try to load them as documents.
    m_page->setOpenLinks(false);
    m_page->setOpenExternalLinks(false);
    m_page->document()->setDocumentMargin(10);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(contentsPane);
    splitter->addWidget(m_page);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});
    splitter->setChildrenCollapsible(false);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so it arrives as rejected and takes the same way out
    // as Esc.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);

    connect(m_contents, &QListWidget::currentRowChanged, this, &THelpViewer::ContentsRowChanged);
    connect(m_page, &QTextBrowser::anchorClicked, this, &THelpViewer::LinkClicked);

    resize(780, 540);
}

void THelpViewer::SetBook(const HelpBook &book, const QString &fileName)
{
    m_book = book;
    m_fileName = fileName;
    // Clearing and filling the list can change its current row; unblocked, that would show a topic
    // while the list is still being built.
    const QSignalBlocker blocker(m_contents);
    m_contents->clear();
    for (const HelpTopic &topic : m_book.Topics) {
        auto *item = new QListWidgetItem(topic.Title, m_contents);
        item->setData(ContextRole, topic.Context);
    }
}

bool THelpViewer::ShowTopic(int context)
{
    if (const HelpTopic *topic = m_book.Find(context)) {
        ShowPage(topic->Title, topic->Html, context);
        return true;
    }
    const QString body = tr("<p>The help file %1 has no topic with the context number %2.</p>"
                            "<p>Choose a topic from the contents on the left.</p>")
                             .arg(m_fileName.toHtmlEscaped())
                             .arg(context);
    // The number -1 matches no topic, since ReadHelpBook refuses negative ones, and so marks a
    // message page.
    ShowPage(tr("Topic not found"), MessagePage(tr("Topic not found"), body), -1);
    return false;
}

void THelpViewer::ShowUnreadableFile(const QString &fileName, const QString &reason)
{
    // The empty book also makes later lookups fail, so no topic of the previous file can be
    // reached.
    SetBook(HelpBook {}, fileName);
    const QString body = tr("<p>The help file %1 could not be read.</p><p>%2</p>")
                             .arg(fileName.toHtmlEscaped(), reason.toHtmlEscaped());
    ShowPage(tr("Help not available"), MessagePage(tr("Help not available"), body), -1);
}

QString THelpViewer::PageText() const
{
    return m_page->toPlainText();
}

void THelpViewer::ShowPage(const QString &title, const QString &html, int context)
{
    m_currentContext = context;
    setWindowTitle(title);
    m_page->setHtml(html);
    // Without the blocker, selecting the row would call ContentsRowChanged, and through ShowTopic
    // this method again.
    const QSignalBlocker blocker(m_contents);
    // Clears the old selection first, so that a message page leaves no row selected.
    m_contents->setCurrentRow(-1);
    for (int row = 0; row < m_contents->count(); ++row) {
        if (context >= 0 && m_contents->item(row)->data(ContextRole).toInt() == context) {
            m_contents->setCurrentRow(row);
            // Stops at the first match, the same topic that Find returns when numbers repeat.
            break;
        }
    }
}

void THelpViewer::ContentsRowChanged(int row)
{
    // The row is -1 when the list has no current item.
    if (row >= 0) {
        ShowTopic(m_contents->item(row)->data(ContextRole).toInt());
    }
}

void THelpViewer::LinkClicked(const QUrl &url)
{
    if (url.scheme() != QLatin1String("topic")) {
        return;
    }
    bool ok = false;
    // A link "topic:12" has the scheme "topic" and the path "12", so it shows topic 12;
    // "topic:abc" fails the conversion and is ignored.
    const int context = url.path().toInt(&ok);
    if (ok) {
        ShowTopic(context);
    }
}
