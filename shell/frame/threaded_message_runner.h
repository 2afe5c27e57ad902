#pragma once

#include "shell/document/message_runner.h"

namespace harvo {

class IDialogHost;

// Runs each service message on a worker thread while the user-interface
// thread goes on with its event loop, so the window keeps painting during a
// call of up to five minutes; the busy state of the dialog host keeps the
// window from taking input meanwhile. Only one message runs at a time, and the
// caller gets the answer only when it is complete, as with a direct call.
//
// The message touches the shared document from the worker. That is safe only
// because nothing else can: the window takes no input while it runs, and the
// dialogs a message shows are carried over to the user-interface thread by the
// dialog host, which waits for them.
class ThreadedMessageRunner final : public IMessageRunner {
public:
    ThreadedMessageRunner(IMessageRunner& messages, IDialogHost& dialogs);

    bool RunServiceMessage(int kind, bool testMode, const std::string& webPath) override;

private:
    IMessageRunner& m_messages;
    IDialogHost& m_dialogs;
};

} // namespace harvo
