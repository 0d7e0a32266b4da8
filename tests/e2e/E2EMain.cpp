// End-to-end tests run the real web engine: on a display of their own when
// none is set.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/gtk/DesktopPlatform.h"
#include "platform/gtk/HeadlessDisplay.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    pallad::platform::HeadlessDisplay display;
    if (auto error = pallad::platform::DesktopPlatform::initializeGtk(&display)) {
        std::fprintf(stderr, "e2e: %s\n", error->c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
