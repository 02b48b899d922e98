#pragma once

// Whether a stage that can stop (its switch off, a bypass, its place in the chain not
// played) has stopped. A stopped stage holds no history: it clears it in the first block it
// is not run, while its memory is still warm and that block does not run it, so that when
// it comes back, however and whenever, it starts from silence and plays nothing of the note
// it held when it stopped. A stage whose history is clear (a new or reset one) counts as
// stopped until it runs.
class RestWatch
{
public:
    // True once, in the first block the stage does not run after blocks it ran in: the
    // stage clears its history then.
    bool stops (bool runs) noexcept
    {
        const auto stopping = ! runs && ! stopped;
        stopped = ! runs;
        return stopping;
    }

    // The stage's history was cleared by other means (a reset).
    void cleared() noexcept { stopped = true; }

private:
    bool stopped = true;
};
