#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// The sanitized test programs carry their own settings: stop at the first report, and
// read the list of reports on the framework's own code that are not ours to mend.
#if defined (__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
#elif defined (__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
extern "C" const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" JOXTRAM_UBSAN_SUPPRESSIONS;
}

// A full retire ring drops the record it cannot hold rather than free it on the audio
// thread; the test that fills the ring leaves that one record behind on purpose. The X
// libraries keep the display connection JUCE opens for windows until the program ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:CabSlot_AFullRetireRingCountsDropsInsteadOfFreeing_Test\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}
#endif

int main (int argc, char** argv)
{
    // JUCE derives the application-data folder from HOME: point it at a fresh folder so
    // no test reads or writes the real one.
    // In TMPDIR when it is set, as other temporary files are.
    const char* tmp = std::getenv ("TMPDIR");
    std::string home = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/joxtram-test-home-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);

    testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    const std::string cleanup = "rm -rf '" + home + "'";
    [[maybe_unused]] const auto ignored = std::system (cleanup.c_str());
    return result;
}
