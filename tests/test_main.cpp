// The library exports a `main` of its own. A main taken from a static archive
// such as libgtest_main.a would lose to it at link time, so every test
// executable compiles this one in.
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
