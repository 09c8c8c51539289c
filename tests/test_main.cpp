// The library exports a `main` of its own. A main taken from a static archive
// such as libgtest_main.a would lose to it at link time, so every test
// executable compiles this one in.
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // A death test runs in a fresh start of the test program rather than in a
    // fork of one that may have other threads. Set before the command line is
    // read, so that a run under an emulator, which cannot start the program
    // again by itself, can ask for --gtest_death_test_style=fast.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
