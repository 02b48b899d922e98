// The 7170 developer panel: its rows, their texts and layout, and that every edit reaches
// the audio thread through the tuning hand-over (and that showing the tuning never writes).
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "Amp7170DevPanel.h"
#include "JoxtramAudioProcessorEditor.h"

#include <thread>

namespace
{
using Panel = JoxtramAudioProcessorEditor::Amp7170DevPanel;

// Fixture with a processor and a panel bound to it, plus a 64-sample stereo buffer and an empty
// MIDI buffer for playing blocks.
class DevPanel : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    ProcessorTestAccess access { proc };
    std::unique_ptr<Panel> panel;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    DevPanel()
    {
        panel = std::make_unique<Panel> (proc);
        // The panel is given a size of 992 by 432, which the layout expectations below depend on.
        panel->setBounds (0, 0, 992, 432);
    }

    ~DevPanel() override
    {
        // The panel goes first and pending messages are delivered afterwards. Anything the panel
        // posted while closing therefore runs while the processor still exists.
        panel.reset();
        pumpMessages();
    }

    void processOneBlock()
    {
        // Each block plays digital silence. The tests only need the block to take the hand-over,
        // not any particular sound.
        buffer.clear();
        proc.processBlock (buffer, midi);
    }

    // Looks the row up by its label text. On a miss it records a failure and returns the first
    // row, so the test can go on and report further mismatches.
    Panel::SliderRow& slider (const juce::String& name)
    {
        for (auto& row : panel->getSliderRows())
            if (row->name.getText() == name)
                return *row;
        ADD_FAILURE() << "no slider row " << name;
        return *panel->getSliderRows().front();
    }

    template <typename Row>
    static Row& find (const std::vector<std::unique_ptr<Row>>& rows, const juce::String& name)
    {
        for (auto& row : rows)
            if (row->name.getText() == name)
                return *row;
        // Unlike slider, a missing switch or selector row throws, which ends the test there.
        throw std::runtime_error ("no row " + name.toStdString());
    }

    Panel::SwitchRow& switchRow (const juce::String& name) { return find (panel->getSwitchRows(), name); }
    Panel::SelectorRow& selector (const juce::String& name) { return find (panel->getSelectorRows(), name); }
};
} // namespace

TEST_F (DevPanel, RowsTextsAndLayout)
{
    EXPECT_EQ (panel->getTitle().getText(), "7170 DEV CARD");

    juce::StringArray sliders, switches, selectors;
    for (auto& r : panel->getSliderRows())
        sliders.add (r->name.getText() + "=" + r->value.getText());
    for (auto& r : panel->getSwitchRows())
        switches.add (r->name.getText() + "=" + r->button.getButtonText() + "/" + r->value.getText());
    for (auto& r : panel->getSelectorRows())
        selectors.add (r->name.getText() + "=" + r->button.getButtonText() + "/" + r->value.getText());

    // The value column uses each row's own format: two decimals for multipliers, one decimal with
    // a percent sign for S0 Gain, and whole hertz for the filters.
    EXPECT_EQ (sliders.joinIntoString (", "),
               "S1=2.30, S2=1.30, S3=2.00, S4 Gain=0.90, S4 Sat=2.30, S0 Gain=0.0%, HPF after S1=150 Hz, "
               "LPF after S1=7500 Hz, Inverter Gain=1.10, Pre Bloom Mult=0.30, Post Bloom Mult=0.30");
    EXPECT_EQ (switches.joinIntoString (", "), "S4 Stage=ON/ON, Triode=NEWtriode/NEWtriode, Cab EQ Text=HIDE/HIDE");
    EXPECT_EQ (selectors.joinIntoString (", "), "MID Position=POST PA/POST PA, Treble Mode=BELL/BELL");

    auto& s1 = slider ("S1");
    EXPECT_EQ (s1.slider.getMinimum(), 0.5);
    EXPECT_EQ (s1.slider.getMaximum(), 4.0);
    EXPECT_EQ (s1.slider.getInterval(), 0.01);
    // At 950 pixels for the 0.5–4.0 range, a full drag moves about 0.0037 per pixel. The fine
    // drag, at 7600 pixels, is eight times slower.
    EXPECT_EQ (s1.slider.getDragPixels(), 950);
    EXPECT_EQ (s1.slider.getFineDragPixels(), 7600);
    EXPECT_EQ (slider ("S0 Gain").slider.getInterval(), 0.1);
    EXPECT_EQ (slider ("LPF after S1").slider.getMaximum(), 12000.0);

    using R = juce::Rectangle<int>;
    EXPECT_EQ (panel->getTitle().getBounds(), R (12, 6, 968, 18));
    // Each row has three columns: the name at 12 (150 wide), the control at 170 (702 wide) and the
    // value at 880 (100 wide). The value column ends at 980, leaving 12 pixels of margin in the
    // 992-pixel panel.
    EXPECT_EQ (s1.name.getBounds(), R (12, 30, 150, 20));
    EXPECT_EQ (s1.slider.getBounds(), R (170, 30, 702, 20));
    EXPECT_EQ (s1.value.getBounds(), R (880, 30, 100, 20));
    // Rows are 24 pixels apart from y = 30. The eleventh slider sits at 30 + 10 × 24 = 270, and
    // the first switch follows at 30 + 11 × 24 = 294. After three switches the selectors start at
    // 366, so Treble Mode is at 390 and ends at 410.
    EXPECT_EQ (slider ("Post Bloom Mult").slider.getY(), 30 + 10 * 24) << "all sliders first";
    EXPECT_EQ (switchRow ("S4 Stage").button.getBounds(), R (170, 294, 130, 20)) << "then the switches";
    EXPECT_EQ (selector ("Treble Mode").button.getBounds(), R (170, 390, 130, 20)) << "the selectors last";
    EXPECT_EQ (selector ("Treble Mode").value.getBounds().getBottom(), 410);
}

// Every control writes its field, raises the flag, and the next block plays it.
TEST_F (DevPanel, EveryEditReachesTheNextBlock)
{
    setParameter (proc, "channelSwitch", 1.0f);
    prepareProcessor (proc, 2, 2, 48000.0, 64);
    processOneBlock();
    // p refers to the parameters the processor plays, so after each block it shows what that block
    // used.
    const auto& p = access.params();

    struct SliderCase
    {
        const char* row;
        double value;
        // Reads back the field that the row is expected to feed.
        std::function<float()> played;
    };
    const std::vector<SliderCase> sliderCases {
        { "S1", 3.1, [&] { return p.devS1; } },
        { "S2", 0.75, [&] { return p.devS2; } },
        { "S3", 3.9, [&] { return p.devS3; } },
        { "S4 Gain", 1.5, [&] { return p.devS4Gain; } },
        { "S4 Sat", 6.5, [&] { return p.devS4Sat; } },
        { "S0 Gain", 42.5, [&] { return p.devS0Gain; } },
        { "HPF after S1", 400.0, [&] { return p.preampHighPassFreq; } },
        { "LPF after S1", 2500.0, [&] { return p.preampLowPassFreq; } },
        { "Inverter Gain", 0.25, [&] { return p.devInverterGain; } },
        { "Pre Bloom Mult", 0.9, [&] { return p.devPreBloomMult; } },
        { "Post Bloom Mult", 0.15, [&] { return p.devPostBloomMult; } },
    };
    for (auto& c : sliderCases)
    {
        SCOPED_TRACE (c.row);
        auto& row = slider (c.row);
        // With a synchronous notification, the row's listener has written the tuning before
        // setValue returns, so the flag can be checked at once.
        row.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_TRUE (ProcessorTestAccess (proc).ampDevDirty().load());
        EXPECT_FLOAT_EQ (row.get(), (float) c.value);
        // The label must match the row's own formatting of the value, whatever format that row
        // uses.
        EXPECT_EQ (row.value.getText(), row.text ((float) c.value));
        processOneBlock();
        EXPECT_FALSE (ProcessorTestAccess (proc).ampDevDirty().load()) << "the block took the flag";
        EXPECT_FLOAT_EQ (c.played(), (float) c.value);
    }
    EXPECT_EQ (slider ("HPF after S1").value.getText(), "400 Hz");

    // triggerClick delivers its click through the message queue, so the messages are pumped before
    // the results are read.
    switchRow ("S4 Stage").button.triggerClick();
    switchRow ("Triode").button.triggerClick();
    pumpMessages();
    EXPECT_EQ (switchRow ("S4 Stage").button.getButtonText(), "OFF");
    EXPECT_EQ (switchRow ("Triode").value.getText(), "OLDtriode");
    EXPECT_TRUE (ProcessorTestAccess (proc).ampDevDirty().load());
    processOneBlock();
    EXPECT_FALSE (p.devS4StageOn);
    EXPECT_FALSE (p.devNewTriode);

    selector ("MID Position").button.triggerClick();
    selector ("Treble Mode").button.triggerClick();
    pumpMessages();
    processOneBlock();
    // MID Position starts at POST PA, the last of its five entries, so one click wraps to index 0.
    EXPECT_EQ (p.devMidPosition, 0) << "POST PA steps round to PRE S3";
    EXPECT_EQ (p.devTrebleMode, 1);
    EXPECT_EQ (selector ("Treble Mode").button.getButtonText(), "SHELF");
    proc.releaseResources();
}

TEST_F (DevPanel, SelectorsStepRoundAndCabEqTextRaisesNoFlag)
{
    auto& mid = selector ("MID Position");
    juce::StringArray seen;
    for (int i = 0; i < 5; ++i)
    {
        mid.button.triggerClick();
        pumpMessages();
        seen.add (mid.button.getButtonText());
        EXPECT_EQ (mid.value.getText(), mid.button.getButtonText());
    }
    // Five clicks visit every position and end back at the starting POST PA, which is index 4.
    EXPECT_EQ (seen.joinIntoString (","), "PRE S3,POST S3,POST BLOOM,POST PI,POST PA");
    EXPECT_EQ (ProcessorTestAccess (proc).ampDevTuning().midPosition.load(), 4);

    // The flag is cleared first, so any flag seen afterwards could only come from the Cab EQ Text
    // click.
    ProcessorTestAccess (proc).ampDevDirty() = false;
    auto& cabText = switchRow ("Cab EQ Text");
    cabText.button.triggerClick();
    pumpMessages();
    EXPECT_EQ (cabText.button.getButtonText(), "SHOW");
    // SHOW corresponds to hideCabEqText being false.
    EXPECT_FALSE (ProcessorTestAccess (proc).ampDevTuning().hideCabEqText.load());
    EXPECT_FALSE (ProcessorTestAccess (proc).ampDevDirty().load()) << "the sound does not change";
    EXPECT_FALSE (access.asyncUpdatePending()) << "the asynchronous update has run";
}

TEST_F (DevPanel, ShowingTheTuningNeverWritesIt)
{
    auto& t = ProcessorTestAccess (proc).ampDevTuning();
    t.s1 = 3.33f;
    // The tuning is written directly, including values the controls could never produce.
    t.hpfAfterS1 = 10.0f; // below the slider's range
    t.s4StageOn = false;
    t.midPosition = 9;    // beyond the list
    t.trebleMode = -2;
    ProcessorTestAccess (proc).ampDevDirty() = false;

    // Calls the refresh directly instead of waiting for the panel's timer.
    panel->timerCallback();

    EXPECT_DOUBLE_EQ (slider ("S1").slider.getValue(), 3.33);
    EXPECT_EQ (slider ("S1").value.getText(), "3.33");
    // The display clamps the 10 Hz value to the slider's lower end, 40, but leaves the stored 10
    // as it is.
    EXPECT_DOUBLE_EQ (slider ("HPF after S1").slider.getValue(), 40.0) << "the slider stops at its end";
    EXPECT_EQ (switchRow ("S4 Stage").value.getText(), "OFF");
    // Out-of-range selector indices (9 and -2) display as POST PA and BELL.
    EXPECT_EQ (selector ("MID Position").button.getButtonText(), "POST PA");
    EXPECT_EQ (selector ("Treble Mode").button.getButtonText(), "BELL");

    EXPECT_FALSE (ProcessorTestAccess (proc).ampDevDirty().load());
    EXPECT_EQ (t.hpfAfterS1.load(), 10.0f) << "the clamped slider wrote nothing back";
    EXPECT_EQ (t.midPosition.load(), 9);
    EXPECT_EQ (t.trebleMode.load(), -2);
}

// A click and a drag in a window, as a developer makes them.
TEST_F (DevPanel, MouseEditsReachTheTuning)
{
    // The window delivers real mouse events through the component tree, not calls on the slider.
    OffscreenWindow window (*panel);
    auto& s1 = slider ("S1");
    const auto centre = s1.slider.getBounds().getCentre().toFloat();
    window.press (centre);
    window.drag (centre.translated (60.0f, 0.0f));
    window.release (centre.translated (60.0f, 0.0f));
    // The drag must have moved S1 away from its default of 2.30.
    EXPECT_NE (ProcessorTestAccess (proc).ampDevTuning().s1.load(), 2.3f);
    EXPECT_FLOAT_EQ (ProcessorTestAccess (proc).ampDevTuning().s1.load(), (float) s1.slider.getValue());
    EXPECT_EQ (s1.value.getText(), juce::String (s1.slider.getValue(), 2));

    window.pause();
    ProcessorTestAccess (proc).ampDevDirty() = false;
    // A click on Triode turns NEWtriode into OLDtriode, so newTriode reads false.
    window.click (switchRow ("Triode").button.getBounds().getCentre().toFloat());
    EXPECT_FALSE (ProcessorTestAccess (proc).ampDevTuning().newTriode.load());
    EXPECT_TRUE (ProcessorTestAccess (proc).ampDevDirty().load());
}

// The panel edits while the audio thread plays: the hand-over takes no lock and every
// block plays a tuning the panel wrote (checked under the thread sanitizer build too).
TEST_F (DevPanel, EditsWhileAudioRuns)
{
    setParameter (proc, "channelSwitch", 1.0f);
    prepareProcessor (proc, 2, 2, 48000.0, 64);
    std::atomic<bool> stop { false };
    // The audio thread plays blocks as fast as it can until it is told to stop, racing the edits
    // made below.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> b (2, 64);
        juce::MidiBuffer m;
        while (! stop.load())
        {
            b.clear();
            proc.processBlock (b, m);
        }
    });

    auto& hpf = slider ("HPF after S1");
    // i % 361 keeps the values within 40–400 Hz. The last edit, with i = 399, writes 40 + 38 = 78
    // Hz.
    for (int i = 0; i < 400; ++i)
        hpf.slider.setValue (40.0 + (i % 361), juce::sendNotificationSync);
    stop = true;
    audio.join();

    // With the thread joined, one more block takes any edit still pending. What it plays must then
    // equal the tuning exactly.
    processOneBlock();
    EXPECT_EQ (access.params().preampHighPassFreq, ProcessorTestAccess (proc).ampDevTuning().hpfAfterS1.load());
    proc.releaseResources();
}

// The tuning changes what the 7170 sounds like.
TEST_F (DevPanel, ATuningEditChangesTheSound)
{
    // The reference processor keeps the default tuning. After the panel's S1 edit, it is the only
    // difference between the two processors.
    JoxtramAudioProcessor reference;
    for (auto* p : { &proc, &reference })
    {
        setParameter (*p, "channelSwitch", 1.0f);
        prepareProcessor (*p, 2, 2, 48000.0, 64);
    }
    slider ("S1").slider.setValue (3.8, juce::sendNotificationSync);

    double difference = 0.0;
    juce::AudioBuffer<float> a (2, 64), b (2, 64);
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 64; ++i)
        {
            // A 0.3 amplitude sine advancing 0.0144 rad per sample, about 110 Hz at 48 kHz. It is
            // continuous across the blocks' shared sample index.
            const auto x = 0.3f * std::sin ((float) (block * 64 + i) * 0.0144f);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.setSample (ch, i, x);
                b.setSample (ch, i, x);
            }
        }
        proc.processBlock (a, midi);
        reference.processBlock (b, midi);
        // Only the left channel is compared. The sum runs over 200 × 64 = 12800 samples, about a
        // quarter of a second.
        for (int i = 0; i < 64; ++i)
            difference += std::abs (a.getSample (0, i) - b.getSample (0, i));
    }
    EXPECT_GT (difference, 1.0e-3);
    proc.releaseResources();
    reference.releaseResources();
}

// In the editor the panel lies over the header: the logo, the TUNER icon and the tab dot
// are not drawn over it.
TEST (DevPanelInEditor, NothingOfTheHeaderIsDrawnOverThePanel)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor proc;
    {
        std::unique_ptr<JoxtramAudioProcessorEditor> editor (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        setParameter (proc, "channelSwitch", 1.0f);
        editor->showTab (1);
        // With tab 1 shown, the g key press must leave the panel visible, as asserted below.
        editor->keyPressed (juce::KeyPress ('g', {}, 'g'));
        auto* panel = editor->getAmp7170DevPanel();
        ASSERT_TRUE (panel->isVisible());

        // Every pixel of the panel's own image is compared with the editor's image at the same x
        // and y. Any pixel that differs counts as something drawn over the panel.
        const auto whole = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto own = panel->createComponentSnapshot (panel->getLocalBounds());
        int differing = 0;
        for (int y = 0; y < own.getHeight(); ++y)
            for (int x = 0; x < own.getWidth(); ++x)
                differing += whole.getPixelAt (x, y) != own.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
    // Messages are pumped after the editor's scope has closed, while the JUCE initialiser is still
    // alive.
    pumpMessages();
}
