#pragma once
// Opens the finished output file with the desktop's default program, unless a recorder error was
// shown or key::RunVideo is 0; then waits 100 ms in any case.
// Thread-safety: any thread (reads the settings store; spawns xdg-open without a shell).

void RunOutputVideo();
