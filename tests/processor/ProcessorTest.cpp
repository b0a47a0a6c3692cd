/*
 * Exercises the audio processor as a host sees it: identity and bus layouts, the wiring from
 * parameters to the audio chain, the pairing of the IN and POWER switches, and saved state. The
 * tests set parameters in plain units through setPlain, run the step in question and read the
 * result back with plain. Where a switch test needs the mirror pass at a known point it calls
 * mirrorInAndPower itself. The state tests feed setStateInformation a block from
 * getStateInformation, one built from edited XML, or a damaged copy, and then check which values
 * moved.
 */
#include "TestSupport.h"

#include <thread>

using namespace quorvane;
using test::plain;
using test::setPlain;

TEST (Processor, Identity)
{
    QuorvaneEffectsAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Quorvane Harmonic Tremolo");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 12.0);
    EXPECT_TRUE (processor.hasEditor());
    // Without this check the comparison below would also hold with null on both sides, since
    // getParameter returns null for an ID it does not know.
    ASSERT_NE (processor.getBypassParameter(), nullptr);
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("masterBypass"));
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);

    // A fresh processor reports no latency anyway, so a nonzero value is planted first; the 0
    // below can then only come from prepareToPlay clearing it.
    processor.setLatencySamples (5);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (Processor, BusLayouts)
{
    QuorvaneEffectsAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    // The last two rows have equal input and output as well, so they show that matching sides are
    // not enough: no channels and three channels are both refused.
    const Case cases[] = {
        { mono, mono, true },
        { stereo, stereo, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, RawValueCellsFollowParametersAndFallbacksHoldTheirValue)
{
    QuorvaneEffectsAudioProcessor processor;
    auto* depth = processor.rawValueFor ("tremoloDepth", 1.0f);
    EXPECT_EQ (depth, processor.parameters.getRawParameterValue ("tremoloDepth"));
    setPlain (processor, "tremoloDepth", 33.0f);
    EXPECT_FLOAT_EQ (depth->load(), 33.0f);

    // This ID stands for one with no parameter behind it, so the cell holds the fallback. The
    // second call must give its own 0.25, not the 0.5 left by the first.
    auto* first = processor.rawValueFor ("delayTime", 0.5f);
    auto* second = processor.rawValueFor ("delayTime", 0.25f);
    EXPECT_FLOAT_EQ (second->load(), 0.25f);
    EXPECT_NE (first, nullptr);
}

// The chain driven by hand with one control changed is the oracle for which control each
// parameter reaches: a parameter wired to another field, or to none, sounds different.
TEST (Processor, EachParameterReachesItsOwnControl)
{
    struct Change
    {
        const char* id;
        float dsp::Controls::*field;
        float plain;
    };
    // A case lists what differs from the defaults. The note is tried with sync on, and sync alone
    // has its own case just before, so a fault in either can be told apart. The control being
    // probed goes last, because the trace below prints the last ID.
    const std::vector<std::vector<Change>> cases {
        { { "tremoloOn", &dsp::Controls::tremoloOn, 0.0f } },
        { { "tremoloSpeed", &dsp::Controls::tremoloSpeed, 7.0f } },
        { { "tremoloSync", &dsp::Controls::tremoloSync, 1.0f } },
        { { "tremoloSync", &dsp::Controls::tremoloSync, 1.0f }, { "tremoloNote", &dsp::Controls::tremoloNote, 5.0f } },
        { { "tremoloDepth", &dsp::Controls::tremoloDepth, 100.0f } },
        { { "tremoloShape", &dsp::Controls::tremoloShape, 75.0f } },
        { { "tremoloStereo", &dsp::Controls::tremoloStereo, 100.0f } },
        { { "tremoloBalance", &dsp::Controls::tremoloBalance, -50.0f } },
        { { "tremoloDrive", &dsp::Controls::tremoloDrive, 80.0f } },
        { { "tremoloCrossover", &dsp::Controls::tremoloCrossover, 1500.0f } },
        { { "outputGain", &dsp::Controls::outputGain, -6.0f } },
        { { "masterBypass", &dsp::Controls::masterBypass, 1.0f } },
    };

    constexpr int block = 512;
    juce::AudioBuffer<float> noise (2, block);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);

    for (const auto& changes : cases)
    {
        SCOPED_TRACE (changes.back().id);
        QuorvaneEffectsAudioProcessor processor;
        dsp::Controls controls;
        for (const auto& change : changes)
        {
            // The same plain number goes to both sides before either is prepared, so the very
            // first block already compares the changed setting.
            setPlain (processor, change.id, change.plain);
            controls.*change.field = change.plain;
        }
        processor.prepareToPlay (48000.0, block);
        dsp::TremoloChain chain;
        chain.prepare (48000.0, 2, controls, {});

        juce::MidiBuffer midi;
        // Both sides carry their state from block to block, so a difference that builds up slowly
        // can still show in a later pass. Processing is in place, which is why each side gets a
        // new copy of the noise every time.
        for (int pass = 0; pass < 3; ++pass)
        {
            auto fromProcessor = noise;
            processor.processBlock (fromProcessor, midi);
            auto fromChain = noise;
            // The comparison below is of raw bytes, so a tiny value flushed to zero on one side
            // alone would fail it. The guard covers the chain driven by hand.
            const juce::ScopedNoDenormals noDenormals;
            chain.process (fromChain.getArrayOfWritePointers(), 2, block, controls, {});
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (0, std::memcmp (fromProcessor.getReadPointer (ch), fromChain.getReadPointer (ch),
                                           sizeof (float) * block))
                    << "pass " << pass << ", channel " << ch;
        }
    }
}

TEST (Processor, InAndPowerMirrorEachOther)
{
    QuorvaneEffectsAudioProcessor processor;
    ASSERT_FLOAT_EQ (plain (processor, "tremoloOn"), 1.0f);
    ASSERT_FLOAT_EQ (plain (processor, "masterBypass"), 0.0f);

    // The two switches have opposite senses: bypass 1 means POWER off, so IN has to go from 1 to
    // 0. The switch that moved last decides, and further down IN leads and the bypass follows.
    setPlain (processor, "masterBypass", 1.0f);
    processor.mirrorInAndPower();
    EXPECT_FLOAT_EQ (plain (processor, "tremoloOn"), 0.0f);

    setPlain (processor, "tremoloOn", 1.0f);
    processor.mirrorInAndPower();
    EXPECT_FLOAT_EQ (plain (processor, "masterBypass"), 0.0f);

    // Automation on another thread only records the change; the processor's timer mirrors it on
    // the message thread.
    std::thread ([&] { setPlain (processor, "tremoloOn", 0.0f); }).join();
    // The join means the change is already recorded when the wait begins. No mirror pass is called
    // by hand here, so the timer has to deliver it.
    EXPECT_TRUE (test::pumpUntil ([&] { return plain (processor, "masterBypass") == 1.0f; }));
    // IN must keep its automated 0; a mirror running the wrong way would have put it back to 1.
    EXPECT_FLOAT_EQ (plain (processor, "tremoloOn"), 0.0f);
}

TEST (Processor, RestoreSettingBothAlikeLetsTheLastReportedDecide)
{
    struct Case
    {
        const char* on;
        const char* bypass;
        float expectedOn, expectedBypass;
    };
    // The tree sets parameters in its child order; the later child reports last.
    const Case cases[] = {
        { "1", "1", 0.0f, 1.0f }, // bypass reported last: IN follows it
        { "0", "0", 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        QuorvaneEffectsAudioProcessor source;
        auto xml = source.parameters.copyState().createXml();
        // Start from the opposite of the stored pair so both really change.
        xml->getChildByAttribute ("id", "tremoloOn")->setAttribute ("value", c.on);
        xml->getChildByAttribute ("id", "masterBypass")->setAttribute ("value", c.bypass);
        // Marks the state as current, because a state without a version is migrated when it is
        // restored.
        xml->setAttribute ("stateVersion", 13);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        QuorvaneEffectsAudioProcessor processor;
        // A fresh processor has IN 1 and bypass 0, so a stored bypass of 0 would be no change
        // there. Moving to IN 0 and bypass 1 first makes the stored bypass differ from the value
        // in force, and IN then follows it to 1.
        if (juce::String (c.on) == "0")
        {
            setPlain (processor, "masterBypass", 1.0f);
            processor.mirrorInAndPower();
        }
        processor.setStateInformation (block.getData(), (int) block.getSize());
        processor.mirrorInAndPower();
        // The second pass must change nothing: the value the first one wrote to the other switch
        // may not count as a new move and be mirrored back.
        processor.mirrorInAndPower();
        EXPECT_FLOAT_EQ (plain (processor, "tremoloOn"), c.expectedOn) << c.on << c.bypass;
        EXPECT_FLOAT_EQ (plain (processor, "masterBypass"), c.expectedBypass) << c.on << c.bypass;
    }
}

// A host that saves right after automating IN or POWER saves before the message thread has
// mirrored the change; no message loop runs here, so every save below falls inside that window.
TEST (Processor, StateSavedBeforeTheMirrorPassRestoresThePairItSettlesTo)
{
    struct Case
    {
        const char* what;
        bool startBypassed;
        const char* moved;
        float to;
        float expectedOn, expectedBypass;
    };
    // The moved switch wins in each row. For "POWER on" the start is IN 0, bypass 1; moving the
    // bypass to 0 leaves both at 0 until a mirror pass, yet the save must already hold IN 1,
    // bypass 0.
    const Case cases[] = {
        { "POWER off", false, "masterBypass", 1.0f, 0.0f, 1.0f },
        { "IN off", false, "tremoloOn", 0.0f, 0.0f, 1.0f },
        { "POWER on", true, "masterBypass", 0.0f, 1.0f, 0.0f },
        { "IN on", true, "tremoloOn", 1.0f, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        QuorvaneEffectsAudioProcessor running;
        if (c.startBypassed)
        {
            // The pass leaves the starting pair settled, so the move below is the only change
            // pending when the state is saved.
            setPlain (running, "masterBypass", 1.0f);
            running.mirrorInAndPower();
        }
        setPlain (running, c.moved, c.to);
        juce::MemoryBlock saved;
        running.getStateInformation (saved);

        QuorvaneEffectsAudioProcessor restored;
        // The restored processor gets no mirror pass before it is read, so the pair must already
        // be right in the saved block.
        restored.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (plain (restored, "tremoloOn"), c.expectedOn) << c.what;
        EXPECT_FLOAT_EQ (plain (restored, "masterBypass"), c.expectedBypass) << c.what;

        // The running instance settles to the same pair, and then saves the same bytes.
        running.mirrorInAndPower();
        EXPECT_FLOAT_EQ (plain (running, "tremoloOn"), c.expectedOn) << c.what;
        EXPECT_FLOAT_EQ (plain (running, "masterBypass"), c.expectedBypass) << c.what;
        juce::MemoryBlock settled;
        running.getStateInformation (settled);
        EXPECT_EQ (saved, settled) << c.what;
    }

    // A stored pair that reads alike (written before the pair was settled on saving) is saved
    // again, before its own mirror pass, as that pass will leave it.
    QuorvaneEffectsAudioProcessor source;
    auto xml = source.parameters.copyState().createXml();
    // IN is 1 by default, so both switches now read 1. The bypass is the one that changes on
    // restore, hence IN ends at 0.
    xml->getChildByAttribute ("id", "masterBypass")->setAttribute ("value", "1");
    xml->setAttribute ("stateVersion", 13);
    juce::MemoryBlock alike;
    juce::AudioProcessor::copyXmlToBinary (*xml, alike);
    QuorvaneEffectsAudioProcessor processor;
    processor.setStateInformation (alike.getData(), (int) alike.getSize());
    juce::MemoryBlock early;
    processor.getStateInformation (early);
    processor.mirrorInAndPower();
    juce::MemoryBlock late;
    processor.getStateInformation (late);
    EXPECT_EQ (early, late);
    EXPECT_FLOAT_EQ (plain (processor, "tremoloOn"), 0.0f);
}

TEST (Processor, DamagedStateBlocksChangeNothing)
{
    QuorvaneEffectsAudioProcessor reference;
    juce::MemoryBlock good;
    reference.getStateInformation (good);
    // The cases below overwrite the byte at offset 8, just after the eight header bytes, so the
    // block has to reach past it.
    ASSERT_GT (good.getSize(), 9u);

    const auto withLength = [&] (uint32_t length)
    {
        juce::MemoryBlock b (good);
        juce::ByteOrder::littleEndianInt (b.getData());
        auto* bytes = static_cast<uint8_t*> (b.getData());
        // The length sits in bytes 4 to 7, lowest byte first. 0x80000000 is written as 00 00 00
        // 80, which is negative when read as a signed int.
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
        return b;
    };

    std::vector<std::pair<std::string, juce::MemoryBlock>> damaged;
    damaged.emplace_back ("empty", juce::MemoryBlock());
    damaged.emplace_back ("eight bytes", juce::MemoryBlock (good.getData(), 8));
    {
        juce::MemoryBlock b (good);
        static_cast<char*> (b.getData())[0] = 'X';
        damaged.emplace_back ("wrong magic", b);
    }
    damaged.emplace_back ("zero length", withLength (0));
    damaged.emplace_back ("negative length", withLength (0x80000000u));
    // The header is intact and still gives the full length, but the text breaks off halfway, so
    // the XML cannot be complete.
    damaged.emplace_back ("truncated text", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    {
        juce::MemoryBlock b (good);
        static_cast<char*> (b.getData())[8] = '#';
        damaged.emplace_back ("not XML", b);
    }

    {
        // Found by fuzzing: text ending inside a multi-byte sequence sent the framework's XML
        // reader past the end of its buffer.
        const std::string text = "<?xml version=\"1.0\"?><Parameters stateVersion=\"13\"/>\xf0";
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + 1);
        out.write (text.data(), text.size());
        out.writeByte (0);
        // The stream may make its block larger than what was written; flushing trims it to the
        // true size before it is copied into the list.
        out.flush();
        damaged.emplace_back ("invalid UTF-8", b);
    }

    for (const auto& [name, block] : damaged)
    {
        SCOPED_TRACE (name);
        QuorvaneEffectsAudioProcessor processor;
        // Values away from the defaults, so that a failed restore which reset the parameters would
        // be noticed too.
        setPlain (processor, "tremoloDepth", 12.0f);
        setPlain (processor, "tremoloSpeed", 2.0f);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 12.0f);
        EXPECT_FLOAT_EQ (plain (processor, "tremoloSpeed"), 2.0f);
    }

    // A length field larger than the data reads only the bytes present.
    QuorvaneEffectsAudioProcessor processor;
    setPlain (processor, "tremoloDepth", 12.0f);
    // Unlike the truncated case, the text itself is whole here, so the state does load: depth goes
    // from 12 to the stored default of 60.
    const auto oversized = withLength ((uint32_t) good.getSize() * 4);
    processor.setStateInformation (oversized.getData(), (int) oversized.getSize());
    EXPECT_FLOAT_EQ (plain (processor, "tremoloDepth"), 60.0f);
}

TEST (Processor, StateRoundTripsByteForByte)
{
    QuorvaneEffectsAudioProcessor a;
    setPlain (a, "tremoloDepth", 42.0f);
    setPlain (a, "tremoloCrossover", 1234.0f);
    setPlain (a, "tremoloNote", 6.0f);
    juce::MemoryBlock first;
    a.getStateInformation (first);

    QuorvaneEffectsAudioProcessor b;
    b.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    b.getStateInformation (second);
    EXPECT_EQ (first, second);
    // Equal blocks alone would also result if both saves left a value out, so one value is read
    // back as well.
    EXPECT_FLOAT_EQ (plain (b, "tremoloCrossover"), 1234.0f);
}
