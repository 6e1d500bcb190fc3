#pragma once
// Opens the finished output file with the desktop's default program, unless a recorder error was
// shown or key::RunVideo is 0; then waits 100 ms in any case.
// Thread-safety: any thread (reads the settings store; spawns xdg-open without a shell).

void RunOutputVideo();

class CWaitDlg;

// Runs the progress dialog modally; once it has delivered a good output, that output is opened
// (RunOutputVideo: only when key::RunVideo is nonzero), except in an unattended run.
// Thread-safety: GUI thread.
int RunWaitDialog(CWaitDlg& dialog);
