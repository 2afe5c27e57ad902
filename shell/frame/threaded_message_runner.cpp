#include "shell/frame/threaded_message_runner.h"

#include <atomic>
#include <thread>

#include <QEventLoop>
#include <QMetaObject>

#include "shell/document/busy_scope.h"

namespace harvo {

ThreadedMessageRunner::ThreadedMessageRunner(IMessageRunner& messages, IDialogHost& dialogs)
    : m_messages(messages), m_dialogs(dialogs) {}

bool ThreadedMessageRunner::RunServiceMessage(int kind, bool testMode, const std::string& webPath) {
    BusyScope busy(m_dialogs);
    QEventLoop loop;
    std::atomic<bool> result = false;
    std::thread worker([&] {
        bool sent = false;
        try {
            sent = m_messages.RunServiceMessage(kind, testMode, webPath);
        } catch (...) {
            // A message reports its own failures; whatever escapes still must
            // not take the program down from a worker thread.
            sent = false;
        }
        result = sent;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::AllEvents);
    worker.join();
    return result;
}

} // namespace harvo
