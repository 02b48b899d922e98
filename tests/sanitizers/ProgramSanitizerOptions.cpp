// Linked into the standalone program of the sanitizer builds only. The program is built
// with hidden symbols: the runtimes must see these.
#define JOXTRAM_SANITIZER_HOOK extern "C" __attribute__ ((visibility ("default"))) const char*

#if defined (__SANITIZE_ADDRESS__)
// JUCE loads the X libraries itself and lets them go at exit, so what they still hold is
// reported from an unknown module that no suppression can name; memory errors are still
// caught.
JOXTRAM_SANITIZER_HOOK __asan_default_options() { return "detect_leaks=0"; }
#endif

#if defined (__SANITIZE_THREAD__)
// Stop at the first report, as the test programs do.
JOXTRAM_SANITIZER_HOOK __tsan_default_options() { return "halt_on_error=1"; }

// JUCE's JACK device rewrites its active-channel sets on the message thread while the
// JACK thread reads them. That is the framework's code, left as it is.
JOXTRAM_SANITIZER_HOOK __tsan_default_suppressions() { return "race:juce_linux_JackAudio.cpp\n"; }
#endif
