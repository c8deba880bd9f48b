// One running copy per configuration. Copies started from the same folder,
// however its path is spelled, share a named mutex held for the whole run; a
// later copy raises the running panel and ends, or waits while the earlier one
// is only shutting down. Copies with different configurations never meet.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace morvane {

// Key of the configuration at `config_path` (UTF-8): a hash of the path as the
// system names its folder at the end of every link, in upper case, so that
// every way of reaching the same folder (case, / or \, "..", a short name, a
// symbolic link or junction, a SUBST or mapped drive) gives the same key.
// Falls back to the absolute spelling when the folder cannot be opened. Never 0.
uint64_t ConfigurationKey(const std::string& config_path);

// "Local\Morvane-<16 hex digits>": the mutex of the configuration's running copy.
std::wstring CopyMutexName(uint64_t key);

// The running panel of the configuration: a "MorvaneClass" window whose
// kInstanceProperty holds the key. Null when there is none.
HWND FindRunningPanel(uint64_t key);

// Marks `window` as the panel of the configuration with `key`.
void MarkPanel(HWND window, uint64_t key);

// Owns the configuration's mutex while this copy runs; releases it on the
// thread that claimed it, at the end of the run.
class CopyClaim {
public:
    CopyClaim() = default;
    CopyClaim(const CopyClaim&) = delete;
    CopyClaim& operator=(const CopyClaim&) = delete;
    ~CopyClaim();

    // True when this copy may run: no other copy holds the configuration, or
    // the one that holds it shows no panel (it is shutting down) and let go
    // within `patience`, or did not let go by then. False when a running copy's
    // panel was found, and brought to the top, instead.
    bool Claim(uint64_t key, std::chrono::milliseconds patience);

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

}  // namespace morvane
