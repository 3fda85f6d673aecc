#pragma once

#include <QString>

#include <functional>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as a set of bits.
enum TMsgDlgBtn : unsigned {
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbHelp = 0x10,
    mbAbort = 0x20,
    mbRetry = 0x40,
    mbIgnore = 0x80,
    mbAll = 0x100,
};
using TMsgDlgButtons = unsigned;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrAll = 8;

struct MessageDlgRequest
{
    QString Text;
    QString Caption; // "Information", "Error", ... from the type
    TMsgDlgType Type = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    int HelpContext = 0;
};

// Shows a modal message box and waits until the user closes it; returns the modal result of the
// button pressed. The Help button shows the help topic HelpContext and leaves the box open.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// The box's caption for a type: "Warning", "Error", "Information", "Confirm" and, for mtCustom, the
// application's name.
QString MessageDlgCaption(TMsgDlgType type);

// The least width of a box with this caption, so that the window manager shows the whole title.
int MessageDlgMinimumWidth(const QString &caption);

// A hook replaces the box: it sees each request and returns the result the user would have
// given. An empty hook restores the box. Returns the previous hook.
using MessageDlgHook = std::function<int(const MessageDlgRequest &)>;
MessageDlgHook SetMessageDlgHook(MessageDlgHook hook);

// What the Help button calls with the context; by default nothing happens (the help viewer
// installs itself here).
using MessageDlgHelpHandler = std::function<void(int helpContext)>;
void SetMessageDlgHelpHandler(MessageDlgHelpHandler handler);
