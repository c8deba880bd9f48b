// GDI+ started once for a whole test executable, as the program's entry
// function starts it once for the whole run. Include from one file per
// executable.
#pragma once

#include <windows.h>

#include <objidl.h>  // PROPID, left out by WIN32_LEAN_AND_MEAN
#include <gdiplus.h>

#include <gtest/gtest.h>

namespace morvane::test {

class GdiplusSession : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        input.GdiplusVersion = 1;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

inline ::testing::Environment* const gdiplus_session = ::testing::AddGlobalTestEnvironment(new GdiplusSession);

}  // namespace morvane::test
