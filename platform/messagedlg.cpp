/*
 * Puts a question to the user in a Qt message box, or to a hook that answers in its place.
 * MessageDlg packs its arguments into a request and hands it to the hook if one is set, else to
 * ShowBox, which builds the buttons from ButtonTable, runs the box and turns the clicked button
 * back into a modal result. The hook and the help handler are globals that last until replaced.
 */
#include "platform/messagedlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

MessageDlgHook g_hook;
MessageDlgHelpHandler g_helpHandler;

// Ties a button bit to its label, its modal result and its role, from which Qt derives the
// button's place in the row. Text is the source string, translated each time a box is built.
struct ButtonInfo
{
    TMsgDlgBtn Button;
    const char *Text;
    int Result;
    QMessageBox::ButtonRole Role;
};

// The row order decides the default button, because ShowBox takes the first match: Yes, No and
// Cancel together make Yes the default.
const ButtonInfo ButtonTable[] = {
    {mbYes, QT_TRANSLATE_NOOP("MessageDlg", "&Yes"), mrYes, QMessageBox::YesRole},
    {mbNo, QT_TRANSLATE_NOOP("MessageDlg", "&No"), mrNo, QMessageBox::NoRole},
    {mbOK, QT_TRANSLATE_NOOP("MessageDlg", "OK"), mrOk, QMessageBox::AcceptRole},
    {mbCancel, QT_TRANSLATE_NOOP("MessageDlg", "Cancel"), mrCancel, QMessageBox::RejectRole},
    {mbAbort, QT_TRANSLATE_NOOP("MessageDlg", "&Abort"), mrAbort, QMessageBox::RejectRole},
    {mbRetry, QT_TRANSLATE_NOOP("MessageDlg", "&Retry"), mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, QT_TRANSLATE_NOOP("MessageDlg", "&Ignore"), mrIgnore, QMessageBox::AcceptRole},
    {mbAll, QT_TRANSLATE_NOOP("MessageDlg", "&All"), mrAll, QMessageBox::AcceptRole},
    {mbHelp, QT_TRANSLATE_NOOP("MessageDlg", "&Help"), mrNone, QMessageBox::HelpRole},
};

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

int ShowBox(const MessageDlgRequest &request)
{
    QMessageBox box(IconOf(request.Type), request.Caption, request.Text, QMessageBox::NoButton,
        QApplication::activeWindow());
    QList<QPair<QAbstractButton *, int>> results;
    for (const ButtonInfo &info : ButtonTable) {
        if (!(request.Buttons & info.Button)) {
            continue;
        }
        QPushButton *button =
            box.addButton(QCoreApplication::translate("MessageDlg", info.Text), info.Role);
        if (info.Button == mbHelp) {
            // Help asks for the topic and leaves the box open, so the button's own route to the
            // box is cut and replaced.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            const int context = request.HelpContext;
            // The handler is looked up at the click, so one replaced while the box is open takes
            // effect.
            QObject::connect(button, &QAbstractButton::clicked, &box, [context] {
                if (g_helpHandler) {
                    g_helpHandler(context);
                }
            });
        } else {
            // Help stays out of this list, so it is neither the default button nor a result.
            results.append({button, info.Result});
        }
    }
    // A request with no buttons, or with Help alone, would offer no button that answers the box,
    // so it gets an OK.
    if (results.isEmpty()) {
        results.append({box.addButton(QCoreApplication::translate("MessageDlg", "OK"),
                            QMessageBox::AcceptRole),
            mrOk});
    }
    box.setDefaultButton(qobject_cast<QPushButton *>(results.first().first));
    // A box only as wide as a short text has its title cut by the window manager ("Inf...on"):
    // it is made wide enough for the title beside the frame's icon and buttons.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int width = MessageDlgMinimumWidth(request.Caption);
        // The spacer has no height and spans all columns in a row of its own, so it sets a least
        // width without adding visible content.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    // The value exec returns is not one of the modal results, so the clicked button is looked up
    // in the stored pairs.
    for (const auto &[button, result] : std::as_const(results)) {
        if (box.clickedButton() == button) {
            return result;
        }
    }
    // Reached when the box ended without one of the listed buttons recorded as clicked.
    return mrCancel;
}

} // namespace

int MessageDlgMinimumWidth(const QString &caption)
{
    // Room for the frame's icon and its three buttons, as the common window managers draw them.
    constexpr int FrameDecorations = 160;
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    // A title 100 pixels wide gives 100 + 160 = 260.
    return metrics.horizontalAdvance(caption) + FrameDecorations;
}

QString MessageDlgCaption(TMsgDlgType type)
{
    switch (type) {
    case mtWarning:
        return QCoreApplication::translate("MessageDlg", "Warning");
    case mtError:
        return QCoreApplication::translate("MessageDlg", "Error");
    case mtInformation:
        return QCoreApplication::translate("MessageDlg", "Information");
    case mtConfirmation:
        return QCoreApplication::translate("MessageDlg", "Confirm");
    case mtCustom:
        break;
    }
    return QCoreApplication::applicationName();
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    MessageDlgRequest request;
    request.Text = text;
    request.Caption = MessageDlgCaption(type);
    request.Type = type;
    request.Buttons = buttons;
    request.HelpContext = helpContext;
    // Checked before a widget is created, so a hook can answer without a window on screen.
    if (g_hook) {
        return g_hook(request);
    }
    return ShowBox(request);
}

MessageDlgHook SetMessageDlgHook(MessageDlgHook hook)
{
    // Moved out before the new hook goes in, so that the caller can hand it back later to restore
    // it.
    MessageDlgHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

void SetMessageDlgHelpHandler(MessageDlgHelpHandler handler)
{
    g_helpHandler = std::move(handler);
}
