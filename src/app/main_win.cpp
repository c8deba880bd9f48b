// Entry point of morvane.exe. The command line and the show command are not used.
#include <windows.h>

#include "app/program_win.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return morvane::RunProgram(instance, {}); }
