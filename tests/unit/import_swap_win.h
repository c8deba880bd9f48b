// Points one import slot of the test executable at a stand-in for the life of
// an object. The program's code is linked into the same executable, so its
// calls to that system function reach the stand-in: the test sees what the
// program hands over and decides what it gets back.
#pragma once

#include <windows.h>

namespace morvane::test {

template <typename Fn>
class ImportSwap {
public:
    ImportSwap(Fn*& slot, Fn* stand_in) : slot_(slot), original_(slot) { Write(stand_in); }
    ImportSwap(const ImportSwap&) = delete;
    ImportSwap& operator=(const ImportSwap&) = delete;
    ~ImportSwap() { Write(original_); }
    Fn* original() const { return original_; }

private:
    void Write(Fn* value) {
        DWORD protection = 0;
        VirtualProtect(&slot_, sizeof slot_, PAGE_READWRITE, &protection);
        slot_ = value;
        VirtualProtect(&slot_, sizeof slot_, protection, &protection);
    }
    Fn*& slot_;
    Fn* original_;
};

}  // namespace morvane::test
