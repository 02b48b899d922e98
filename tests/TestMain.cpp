#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    // JUCE derives the application-data folder from HOME: point it at a fresh folder so
    // no test reads or writes the real one.
    std::string home = "/tmp/joxtram-test-home-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);

    testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    const std::string cleanup = "rm -rf '" + home + "'";
    [[maybe_unused]] const auto ignored = std::system (cleanup.c_str());
    return result;
}
