#pragma once

#include <QString>

#include <functional>

class THelpViewer;

// The help file that HelpContext reads, named as the program names it. The initial value is empty,
// which switches help off. Setting a name also routes the Help button of message dialogs to
// HelpContext.
void SetHelpFile(const QString &name);
QString HelpFile();

// Where a help file name leads: "MOVRA.HLP" (in any case, without a directory) is the program's
// own help in its resources, in the user's language where it has that language (German and
// French), else in English; any other name is the path of a help file as helpbook.h reads it.
QString HelpFilePath(const QString &name);

// Shows the topic with the context number in the help viewer, a window of its own that stays open
// beside the program's windows and is reused by every later call. Returns true when the topic was
// found and shown. Returns false, and shows nothing, when no help file is set; returns false and
// shows a page that says what went wrong (with the contents, if any, to choose from) when the file
// cannot be read or has no topic with that number. While a modal window is open the viewer opens
// modal too, so that it can be used.
bool HelpContext(int context);

// The help viewer if one has been opened and still exists, else nullptr.
THelpViewer *ActiveHelpViewer();

// A hook takes the place of the viewer: HelpContext hands it every request, the help file name as
// set and the context number, and returns its answer. An empty hook restores the viewer. Returns
// the previous hook.
using HelpHook = std::function<bool(const QString &file, int context)>;
HelpHook SetHelpHook(HelpHook hook);
