// The node child: VNS started from the program's folder with its standard
// input and output on pipes and standard error discarded, a reader thread that
// turns its output into lines posted to the UI thread, one-line writes, and the
// stop ("exit", a wait, then kill). The child gets PR_SET_PDEATHSIG (SIGKILL),
// so it never outlives VelkoNode, even when VelkoNode is killed.
#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>
#include <string>

namespace vn {

// How a stop ended the child.
enum class NodeStopOutcome {
    NotRunning,  // no child was held
    Exited,      // the child ended by itself within the wait
    Killed,      // the child was still running after the wait and was killed
};

// The executable's name in its folder.
inline constexpr const char* kNodeProgramName = "VNS";

// Starts VNS from exe_folder() (stopping any previous child first); lines and
// the end of output are posted to `notify`. On failure the reason is written
// to *reason (when given) and false returned. Call it on the UI thread: the
// death signal is tied to the thread that starts the child.
bool start_node(QObject* notify, QString* reason);

// The same with the program's folder given (ending in '/').
bool start_node_in(const std::string& folder, QObject* notify, QString* reason);

// Stops posting, writes "exit", closes the child's input, waits up to 1500 ms
// for it to end and kills it otherwise, then waits up to 2000 ms for the
// reader. Safe to call when nothing runs.
NodeStopOutcome stop_node();

// Writes one command line: UTF-8, CR and LF inside made blanks, "\n" added.
// False when the input is closed or the write fails.
bool write_node_line(const QString& text);

// Closes the child's standard input (after its output ended); later writes fail.
void close_node_input();

// True while the input pipe is open.
bool node_input_open();

// True while the child process runs and its input pipe is open.
bool node_running();

// The child's process id, 0 when none is held.
pid_t node_pid();

// How the last stop ended the child.
NodeStopOutcome last_node_stop_outcome();

}  // namespace vn
