// The pump of the GUI thread: waits in Qt's event dispatcher, so that Qt's events (input,
// expose, socket notifiers, timers) and our queue are served by one loop. While the thread is in
// a loop of Qt's own (QDialog::exec, QMenu::exec, QMessageBox) the pump drains our queue from
// the dispatcher's `awake` signal, so that posts, timers and socket events keep coming there.
#pragma once

#include <platform/pump.h>

#include <memory>

namespace plat::qt {

// On the thread that owns the QApplication, after it was made.
std::unique_ptr<IMessagePump> CreateQtPump();

// Marks code that runs window procedures from inside a Qt event handler: a Qt loop started there
// must drain our queue although the thread is, further down, inside our own wait.
class ProcedureScope {
public:
    ProcedureScope();
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;

private:
    int m_saved;
};

} // namespace plat::qt
