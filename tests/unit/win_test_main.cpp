// Entry point of the Windows test executables. It runs every test like the
// stock one, then ends the process at once: under Wine a process that has
// started GDI+, created windows and talked to the tray can stall in its
// teardown (library detach) after every result is printed, and the bench would
// then wait for its time limit. The result is known by then; nothing of the
// program under test runs in that teardown.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}
