/*
 * Renders an audio file through the processor offline, from command-line words to finished files.
 * parseArguments turns the words into Options without touching a processor; run then applies the
 * preset, applies the settings over it, reads and optionally resamples the input, and processes it
 * in place in one buffer. Both the render and the gain curves of the plot go through
 * processInBlocks, which plays the host and hands each block to a fill and a use callback.
 * Failures travel as an Outcome with a code and a reason, and outputs are built in temporary files
 * that replace their targets only at the end.
 */
#include "tools/Render.h"

#include "presets/FactoryPresets.h"
#include "state/Parameters.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace quorvane::render
{
namespace
{
    Outcome failure (int code, const juce::String& reason) { return { code, reason }; }

    /** The whole text as a finite number, or false. */
    bool readNumber (const juce::String& text, double& result)
    {
        const auto s = text.trim().toStdString();
        // strtod also reads "inf", "nan" and hexadecimal; only plain decimals count here.
        if (s.empty() || s.find_first_not_of ("+-.0123456789eE") != std::string::npos)
            return false;
        char* end = nullptr;
        // strtod sets errno on overflow but does not clear it on success, so an old error would
        // otherwise make a good number fail. The end check catches texts made of allowed
        // characters that are not one number: in "1-2" parsing stops after the 1.
        errno = 0;
        result = std::strtod (s.c_str(), &end);
        return errno == 0 && end == s.c_str() + s.size() && std::isfinite (result);
    }

    /** The number a text starts with, the rest lower-cased without white space, and how many
        decimals the number was written with. */
    struct SplitText
    {
        bool hasNumber = false;
        double number = 0.0;
        int decimals = 0;
        juce::String rest;
    };

    // Cuts a text into a leading number and the words after it. "4.90 Hz" gives 4.9 with 2
    // decimals and "hz"; "1/4" gives 1 and "/4"; "off" has no number and stays whole.
    SplitText split (const juce::String& text)
    {
        SplitText result;
        const auto s = text.trim().toStdString();
        char* end = nullptr;
        const auto value = std::strtod (s.c_str(), &end);
        // strtod reports through `end` how far it read. If a character outside the plain decimal
        // set lies within that stretch, as in "inf", "0x10" or "1e3", the text is not taken as a
        // number and all of it goes into `rest`. With no such character the search gives npos,
        // which is larger than any length.
        auto used = (size_t) (end - s.c_str());
        // Only plain decimals count as a number here, as in readNumber.
        const auto numeric = used > 0 && s.find_first_not_of ("+-.0123456789") >= used;
        if (numeric && std::isfinite (value))
        {
            result.hasNumber = true;
            result.number = value;
            const auto dot = s.find ('.');
            // The dot counts only inside the number itself. For "4.90" that is 4 characters used,
            // dot at 1, so 4 - 1 - 1 = 2 decimals.
            result.decimals = dot != std::string::npos && dot < used ? (int) (used - dot - 1) : 0;
        }
        else
        {
            used = 0;
        }
        result.rest = juce::String (s.substr (used)).toLowerCase().removeCharacters (" \t");
        return result;
    }

    /** Whether the text a parameter shows for a value is what the user typed: the same words, and
        the same number to the precision shown ("4.9 Hz" for "4.90 Hz", "1.25 kHz" for "1.3 kHz"). */
    bool readsBackAs (const juce::String& typed, const juce::String& shown)
    {
        const auto a = split (typed), b = split (shown);
        if (a.rest != b.rest || a.hasNumber != b.hasNumber)
            return false;
        if (! a.hasNumber)
            return true;
        // Half a unit of the last decimal shown, not typed. Against "1.3 kHz" that is 0.05, which
        // "1.25 kHz" meets exactly; the small factor keeps binary rounding from refusing such
        // ties. "1.2 kHz" is 0.1 away and fails.
        const auto tolerance = 0.5 * std::pow (10.0, -b.decimals) * (1.0 + 1e-6);
        return std::abs (a.number - b.number) <= tolerance;
    }

    // A number for messages with at most six decimals and no padding. Zeros go before the dot, so
    // "100.000000" becomes "100." and then "100", and the zeros of the whole part survive.
    juce::String plainText (double v)
    {
        const auto text = juce::String (v, 6);
        return text.containsChar ('.') ? text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".") : text;
    }

    // Ids match in any letter case; an unknown id gives nullptr, which the caller has to test.
    juce::RangedAudioParameter* findParameter (QuorvaneEffectsAudioProcessor& processor, const juce::String& id)
    {
        for (auto* p : processor.presetManager.rangedParameters())
            if (p->getParameterID().equalsIgnoreCase (id))
                return p;
        return nullptr;
    }

    /** The normalised value for a typed value, or a reason it cannot be used. */
    Outcome readValue (const juce::RangedAudioParameter& p, const juce::String& typed, float& normalised)
    {
        // Numbers are tried first, in the parameter's plain units, and the parameter's own text
        // forms second. `normalised` is written only on success, so a refusal leaves the caller's
        // value alone.
        const auto id = p.getParameterID();
        const auto text = typed.trim();
        if (text.isEmpty())
            return failure (badArguments, "no value for " + id);

        const auto& range = p.getNormalisableRange();
        const auto isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr;
        const auto isBool = dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;

        double plain = 0.0;
        auto number = readNumber (text, plain);
        // A number may carry the parameter's unit: with the label "%", "80%" fails as a whole,
        // then "80" is read. A space left before the label is trimmed by readNumber.
        const auto label = p.getLabel();
        if (! number && label.isNotEmpty() && text.endsWithIgnoreCase (label))
            number = readNumber (text.dropLastCharacters (label.length()), plain);

        if (number)
        {
            // Allows a millionth of the range beyond each end, 0.0001 on a range of 0 to 100, so
            // that a limit typed in decimal is not refused because the stored float differs
            // slightly.
            const auto slack = 1e-6 * (range.end - range.start);
            if (plain < range.start - slack || plain > range.end + slack)
                return failure (badArguments, id + "=" + text + ": outside " + plainText (range.start) + " to "
                                                  + plainText (range.end));
            // For a choice the plain value is an index, so 2.5 would fall between two entries. A
            // bool gets the same test, which together with its range leaves 0 and 1.
            if ((isChoice || isBool) && plain != std::floor (plain))
                return failure (badArguments, id + "=" + text + ": " + (isBool ? "0 or 1" : "a whole number")
                                                  + " is needed");
            normalised = range.convertTo0to1 ((float) plain);
            return {};
        }

        // A text form: taken only when the parameter shows the value it reads as the same text,
        // so a text it cannot really read is refused instead of landing on some other value.
        const auto value = p.getValueForText (text);
        // The value is turned back into text because the parser gives some number for whatever it
        // is handed; only the comparison tells a real reading from a fallback.
        const auto shown = p.getText (value, 64);
        if (! readsBackAs (text, shown))
            return failure (badArguments, id + "=" + text + ": not a value of " + id + " (read as \"" + shown
                                              + "\"); give a number from " + plainText (range.start) + " to "
                                              + plainText (range.end));
        normalised = value;
        return {};
    }

    /** Lets the processor's deferred work (the IN/POWER mirror) finish, as its timer would. */
    void settle (QuorvaneEffectsAudioProcessor& processor)
    {
        processor.mirrorInAndPower();
    }

    // Uses the same channel set for input and output, and returns whether the processor accepted
    // it. Counts other than 1 ask for stereo.
    bool setLayout (QuorvaneEffectsAudioProcessor& processor, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return processor.setBusesLayout (layout);
    }

    // Short times keep milliseconds and longer ones a tenth: 2.5 gives "2.500 s", 75 gives "75.0
    // s".
    juce::String seconds (double s) { return juce::String (s, s < 10.0 ? 3 : 1) + " s"; }

    /** Writes into a temporary file beside the target; the target is touched only by `commit`,
        once everything is written. A temporary file that is never committed is removed. */
    Outcome writeTemporary (juce::TemporaryFile& temp, const std::function<bool (juce::OutputStream&)>& write)
    {
        // The folder checks come before the stream is opened so that the message can name the
        // actual reason. Messages name the target, since the temporary name would mean nothing to
        // the user.
        const auto target = temp.getTargetFile();
        if (! target.getParentDirectory().isDirectory())
            return failure (failed, "can't write " + target.getFullPathName() + ": no such folder");
        if (target.isDirectory())
            return failure (failed, "can't write " + target.getFullPathName() + ": it is a folder");
        juce::FileOutputStream stream (temp.getFile());
        if (! stream.openedOk())
            return failure (failed, "can't write " + target.getFullPathName() + ": "
                                        + stream.getStatus().getErrorMessage().trim());
        if (! write (stream))
            return failure (failed, "can't write " + target.getFullPathName());
        // The stream buffers, so a full disk may show only when the last bytes go out. Flushing
        // first lets the status below include that. The stream closes on return, before commit
        // moves the file.
        stream.flush();
        if (stream.getStatus().failed())
            return failure (failed, "can't write " + target.getFullPathName() + ": "
                                        + stream.getStatus().getErrorMessage().trim());
        return {};
    }

    // Call only after writeTemporary has succeeded for the same file; this is the step that
    // replaces an existing target.
    Outcome commit (juce::TemporaryFile& temp)
    {
        if (! temp.overwriteTargetFileWithTemporary())
            return failure (failed, "can't replace " + temp.getTargetFile().getFullPathName());
        return {};
    }

    bool writeWav (juce::OutputStream& stream, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // The writer owns the stream it is given; this one only forwards to the file's.
        struct Forward final : juce::OutputStream
        {
            explicit Forward (juce::OutputStream& s) : target (s) {}
            void flush() override { target.flush(); }
            // Seeking has to reach the real stream, because the WAV writer goes back to the start
            // to fill in the lengths once it knows them.
            bool setPosition (juce::int64 p) override { return target.setPosition (p); }
            juce::int64 getPosition() override { return target.getPosition(); }
            bool write (const void* data, size_t n) override { return target.write (data, n); }
            juce::OutputStream& target;
        };
        // The writer deletes the Forward with itself, while the caller's stream lives on to be
        // flushed and checked in writeTemporary. A depth of 32 bits makes this format write
        // floats, so samples beyond full scale are kept unclipped.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new Forward (stream), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
        writer.reset(); // completes the header
        return true;
    }

    juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
    {
        // Keeps the duration, rounded to the nearest sample: 44100 samples from 44.1 kHz to 48 kHz
        // become 48000.
        const auto outLength = (int) std::llround ((double) audio.getNumSamples() * toRate / fromRate);
        juce::AudioBuffer<float> result (audio.getNumChannels(), outLength);
        if (outLength == 0)
            return result;
        // The memory source refers to this buffer without copying it and needs a non-const one, so
        // the copy is declared first and outlives both sources.
        juce::AudioBuffer<float> copy (audio);
        juce::MemoryAudioSource source (copy, false);
        juce::ResamplingAudioSource resampler (&source, false, audio.getNumChannels());
        // The ratio is input samples per output sample, 44100 / 48000 = 0.91875 in the example
        // above. It is set before prepareToPlay, which sizes its buffers from it.
        resampler.setResamplingRatio (fromRate / toRate);
        resampler.prepareToPlay (4096, toRate);
        for (int start = 0; start < outLength; start += 4096)
        {
            // The last request is cut to what is left, so nothing is written past the end of
            // `result`.
            const auto n = std::min (4096, outLength - start);
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&result, start, n));
        }
        return result;
    }
} // namespace

//==============================================================================
juce::String usage()
{
    juce::String text;
    text << "usage: quorvane-render IN OUT.wav [--preset NAME | --preset-file FILE] [--set ID=VALUE ...]\n"
            "                       [--bpm N] [--block N] [--rate N] [--plot OUT.png]\n"
            "\n"
            "Runs IN (WAV or AIFF, mono or stereo, any sample rate) through " QUORVANE_PRODUCT_NAME "\n"
            "offline and writes OUT.wav as 32-bit float at the input's rate.\n"
            "\n"
            "  --preset NAME       a factory or user preset by name, any letter case\n"
            "  --preset-file FILE  a ." "quorvane-preset file\n"
            "  --set ID=VALUE      a parameter, after the preset; repeatable. VALUE in plain units\n"
            "                      (tremoloCrossover=1500, tremoloDepth=80%, tremoloNote=5) or as\n"
            "                      the parameter shows it, when it reads that text back\n"
            "                      (tremoloNote=1/4, tremoloOn=off)\n"
            "  --bpm N             host tempo 20 to 999, transport rolling from beat 0: SYNC locks\n"
            "                      as in a host (without it: no transport, 120 BPM, free-running)\n"
            "  --block N           host block size in samples, 1 to 65536 (default 512)\n"
            "  --rate N            resample the input to N Hz (8000 to 384000) before processing\n"
            "  --plot OUT.png      draw input, output, low- and high-band gains and the settings\n"
            "  -h, --help          this text\n"
            "\n"
            "Parameters (plain units, default):\n";

    // A fresh processor supplies ids, ranges and defaults, so the help follows the parameters
    // without a second list to maintain.
    QuorvaneEffectsAudioProcessor processor;
    for (auto* p : processor.presetManager.rangedParameters())
    {
        const auto& range = p->getNormalisableRange();
        const auto label = p->getLabel().isNotEmpty() ? " " + p->getLabel() : juce::String();
        juce::String units;
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            units = choice->choices.joinIntoString (" ") + " (or 0 to " + juce::String (choice->choices.size() - 1) + ")";
        else if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
            units = "0 or 1, off or on";
        else
            units = plainText (range.start) + " to " + plainText (range.end) + label;
        if (p->getParameterID() == params::tremoloSpeed)
            units << " (positions of 0.5 1 2 3 4 6 8 10 12 Hz)";
        // Some parameters already put the unit in their text, so it is added only where missing.
        // `label` carries a leading space, which suits "Hz" but not "%".
        auto byDefault = p->getText (p->getDefaultValue(), 64);
        if (label.isNotEmpty() && ! byDefault.endsWith (p->getLabel()))
            byDefault << (p->getLabel() == "%" ? p->getLabel() : label);
        text << "  " << p->getParameterID().paddedRight (' ', 18) << units << "; default " << byDefault << "\n";
    }

    text << "\nFactory presets:";
    // The heading just written is 16 characters long. A name that would pass column 92 starts a
    // new line, whose single leading space makes the column 1. Names are not split.
    int column = 16;
    for (const auto& preset : effects::tremoloPresets())
    {
        const auto quoted = " \"" + preset.name + "\"";
        if (column + quoted.length() > 92)
        {
            text << "\n ";
            column = 1;
        }
        text << quoted;
        column += quoted.length();
    }
    text << "\nUser presets: files in " << presets::PresetManager::folderFor (QUORVANE_PRODUCT_NAME).getFullPathName()
         << "\n\nExit codes: 0 done, 1 unreadable input or unwritable output (never left half-written),\n"
            "2 bad arguments.\n";
    return text;
}

// Reads the words left to right and returns at the first one it cannot accept, with the reason in
// `error`. Whether presets and parameter ids exist is left to the apply functions, which have a
// processor to ask.
Arguments parseArguments (const juce::StringArray& args)
{
    Arguments result;
    auto& o = result.options;
    juce::StringArray positional;
    const auto here = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (arg == "-h" || arg == "--help")
        {
            result.help = true;
            continue;
        }
        // Words without a leading dash are file names, and so is a lone "-". A negative number
        // needs no special case, as it is only expected as an option's value, which is consumed
        // below.
        if (! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        static const juce::StringArray withValue { "--preset", "--preset-file", "--set", "--bpm", "--block", "--rate",
                                                   "--plot" };
        // Tested before the value is looked for, so a misspelt option at the end of the line is
        // called unknown and not short of a value.
        if (! withValue.contains (arg))
        {
            result.error = "unknown option " + arg;
            return result;
        }
        if (i + 1 >= args.size())
        {
            result.error = arg + " needs a value";
            return result;
        }
        // The next word is taken as it stands, even if it begins with a dash, and the loop index
        // moves past it.
        const auto value = args[++i];
        double number = 0.0;
        const auto isNumber = readNumber (value, number);

        if (arg == "--preset" || arg == "--preset-file")
        {
            // A second preset is refused even if it repeats the first or uses the other option,
            // since loading both would leave only one in effect.
            if (o.preset.isNotEmpty() || o.presetFile != juce::File())
            {
                result.error = "give one preset, by --preset or --preset-file";
                return result;
            }
            if (value.trim().isEmpty())
            {
                result.error = arg + " needs a value";
                return result;
            }
            if (arg == "--preset")
                o.preset = value.trim();
            else
                o.presetFile = here.getChildFile (value);
        }
        else if (arg == "--set")
        {
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
            {
                result.error = "--set needs ID=VALUE, got \"" + value + "\"";
                return result;
            }
            // Kept in the order given. When the same parameter is set twice, the later one is
            // applied last and wins.
            o.settings.add (value);
        }
        else if (arg == "--bpm")
        {
            if (! isNumber || number < 20.0 || number > 999.0)
            {
                result.error = "--bpm needs a tempo from 20 to 999, got \"" + value + "\"";
                return result;
            }
            o.bpm = number;
        }
        else if (arg == "--block")
        {
            // The range is tested as a double, so the cast to int below cannot overflow. "5e2"
            // passes as 500, while "512.5" is refused.
            if (! isNumber || number != std::floor (number) || number < 1.0 || number > 65536.0)
            {
                result.error = "--block needs a whole number from 1 to 65536, got \"" + value + "\"";
                return result;
            }
            o.blockSize = (int) number;
        }
        else if (arg == "--rate")
        {
            if (! isNumber || number < 8000.0 || number > 384000.0)
            {
                result.error = "--rate needs a sample rate from 8000 to 384000, got \"" + value + "\"";
                return result;
            }
            o.rate = number;
        }
        else if (arg == "--plot")
        {
            // The output must end in .wav, so this suffix also keeps the plot and the audio from
            // naming the same file.
            if (! value.endsWithIgnoreCase (".png"))
            {
                result.error = "--plot needs a .png file name, got \"" + value + "\"";
                return result;
            }
            // getChildFile resolves a relative name against the working folder and takes an
            // absolute one as it is.
            o.plot = here.getChildFile (value);
        }
    }

    // Help needs no file names, so it leaves before they are counted. An option error met earlier
    // in the loop has already returned.
    if (result.help)
        return result;
    if (positional.size() != 2)
    {
        result.error = positional.size() < 2 ? "give an input and an output file"
                                             : "unexpected argument \"" + positional[2] + "\"";
        return result;
    }
    if (! positional[1].endsWithIgnoreCase (".wav"))
    {
        result.error = "the output is written as WAV: give it a .wav name, got \"" + positional[1] + "\"";
        return result;
    }
    o.input = here.getChildFile (positional[0]);
    o.output = here.getChildFile (positional[1]);
    // Compared once both are resolved, so a relative and an absolute spelling of one path count as
    // equal.
    if (o.input == o.output)
        result.error = "the output would overwrite the input";
    return result;
}

//==============================================================================
Outcome applyPreset (QuorvaneEffectsAudioProcessor& processor, const juce::String& name)
{
    auto& manager = processor.presetManager;
    // The list holds factory and user presets together: an index of 0 or more marks a factory
    // preset, otherwise the entry is loaded from its file. The first name that matches is used.
    const auto entries = manager.list();
    for (const auto& entry : entries)
    {
        if (! entry.name.equalsIgnoreCase (name.trim()))
            continue;
        if (entry.index >= 0)
            manager.loadFactory (entry.index);
        else if (! manager.loadFile (entry.file))
            return failure (failed, "can't read the preset file " + entry.file.getFullPathName());
        // Run after the load so that the settings applied next start from the finished state.
        settle (processor);
        return {};
    }

    juce::StringArray names;
    for (const auto& entry : entries)
        names.add ("\"" + entry.name + "\"");
    // An unknown name counts as a bad argument, whereas a preset file that exists in the list but
    // does not load counts as a failure.
    return failure (badArguments, "no preset named \"" + name + "\"; there are " + names.joinIntoString (", "));
}

Outcome applyPresetFile (QuorvaneEffectsAudioProcessor& processor, const juce::File& file)
{
    if (! file.existsAsFile())
        return failure (failed, "can't read " + file.getFullPathName() + ": no such file");
    if (! processor.presetManager.loadFile (file))
        return failure (failed, "can't read " + file.getFullPathName() + ": not a preset of this product");
    settle (processor);
    return {};
}

Outcome applySetting (QuorvaneEffectsAudioProcessor& processor, const juce::String& assignment)
{
    // Splits at the first "=" only, so the value may contain more of them. The id is trimmed here
    // and the value inside readValue.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
    auto* parameter = findParameter (processor, id);
    if (parameter == nullptr)
    {
        juce::StringArray ids;
        for (auto* p : processor.presetManager.rangedParameters())
            ids.add (p->getParameterID());
        return failure (badArguments, "no parameter \"" + id + "\"; there are " + ids.joinIntoString (" "));
    }

    float normalised = 0.0f;
    const auto read = readValue (*parameter, text, normalised);
    // Nothing has been changed at this point, so a refused value leaves the parameter as the
    // preset set it.
    if (! read.ok())
        return read;
    presets::setWithGesture (*parameter, normalised);
    settle (processor);
    return {};
}

juce::StringArray describeSettings (QuorvaneEffectsAudioProcessor& processor)
{
    juce::StringArray lines;
    for (auto* p : processor.presetManager.rangedParameters())
    {
        auto text = p->getCurrentValueAsText();
        // Adds the unit where the text lacks it, giving "80%" without a space and "5 Hz" with one.
        if (p->getLabel().isNotEmpty() && ! text.endsWith (p->getLabel()))
            text << (p->getLabel() == "%" ? "" : " ") << p->getLabel();
        lines.add (p->getName (64) + ": " + text);
    }
    return lines;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> RollingPlayHead::getPosition() const
{
    // Derives the whole position from the sample count, so no rounding error builds up from block
    // to block. At 48 kHz and 120 BPM, sample 144000 is 3 s and 6 quarter notes: in 4/4 the last
    // bar began at 4 and one bar is complete.
    PositionInfo info;
    const auto seconds = (double) samplePosition / sampleRate;
    const auto ppq = seconds * bpm / 60.0;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (ppq / 4.0));
    info.setIsPlaying (true);
    return info;
}

void processInBlocks (QuorvaneEffectsAudioProcessor& processor, int numChannels, juce::int64 numSamples,
                      double sampleRate, int blockSize, double bpm,
                      const std::function<void (juce::AudioBuffer<float>&, juce::int64)>& fill,
                      const std::function<void (const juce::AudioBuffer<float>&, juce::int64)>& use)
{
    // Plays the host for one pass: layout, play head, rate and block size, prepare, the blocks,
    // release. `fill` writes the input into the block, the processor works on it in place, and
    // `use` sees the result before the buffer is filled again. With no samples the loop is
    // skipped, but prepare and release still run.
    jassert (numChannels == 1 || numChannels == 2);
    setLayout (processor, numChannels);

    std::unique_ptr<RollingPlayHead> playHead;
    // A tempo of 0 means no transport, and the processor is then given a null play head.
    if (bpm > 0.0)
        playHead = std::make_unique<RollingPlayHead> (bpm, sampleRate);
    processor.setPlayHead (playHead.get());
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (juce::int64 start = 0; start < numSamples; start += blockSize)
    {
        // The last block is shorter when the length is not a multiple: 1000 samples at 512 run as
        // 512 and 488. The buffer shrinks within its existing memory, so both callbacks can rely
        // on getNumSamples.
        const auto n = (int) std::min ((juce::int64) blockSize, numSamples - start);
        block.setSize (numChannels, n, false, false, true);
        fill (block, start);
        processor.processBlock (block, midi);
        use (block, start);
        // Moved on only after the block, so during processing the play head gives the position of
        // the block's first sample.
        if (playHead != nullptr)
            playHead->advance (n);
    }

    processor.releaseResources();
    // The play head is a local object and the processor outlives this call, so the pointer must be
    // cleared before it dangles.
    processor.setPlayHead (nullptr);
}

//==============================================================================
ColumnFolder::ColumnFolder (int numChannels, juce::int64 samples, int count)
    : columns ((size_t) numChannels, std::vector<Column> ((size_t) count)),
      numSamples (samples),
      seen ((size_t) numChannels, std::vector<bool> ((size_t) count, false))
{
}

// Folds samples into a fixed number of picture columns, keeping the lowest and highest of each.
// Blocks may come in any size as long as `start` is their position in the whole signal and they
// stay within its length.
void ColumnFolder::add (const juce::AudioBuffer<float>& block, juce::int64 start, float scale, bool magnitude)
{
    const auto count = (juce::int64) (columns.empty() ? 0 : columns.front().size());
    for (int ch = 0; ch < (int) columns.size() && ch < block.getNumChannels(); ++ch)
    {
        const auto* data = block.getReadPointer (ch);
        auto& column = columns[(size_t) ch];
        auto& seenColumn = seen[(size_t) ch];
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            // Maps a position to its column in 64-bit arithmetic, so the product does not
            // overflow. With 48000 samples and 1000 columns, sample 24000 lands in 500 and the
            // last, 47999, in 999. An empty signal never gets here, so there is no division by
            // zero.
            const auto c = (size_t) ((start + i) * count / numSamples);
            auto v = data[i] * scale;
            if (magnitude)
                v = std::abs (v);
            // Left out because an infinity would stretch the column without limit and a NaN would
            // make the comparisons meaningless.
            if (! std::isfinite (v))
                continue;
            if (! seenColumn[c])
            {
                // The first sample sets both ends; comparing with the column's initial value would
                // pull that value into the range.
                column[c] = { v, v };
                seenColumn[c] = true;
            }
            else
            {
                column[c].low = std::min (column[c].low, v);
                column[c].high = std::max (column[c].high, v);
            }
        }
    }
}

// Moves the columns out, so call it once, after the last add. Going left to right lets a value
// cross wide gaps: 4 samples in 10 columns land in 0, 2, 5 and 7, so 3 copies 2 and then 4 copies
// 3.
std::vector<std::vector<Column>> ColumnFolder::take()
{
    // A column no sample fell in (inputs shorter than the picture is wide) repeats its left neighbour.
    for (size_t ch = 0; ch < columns.size(); ++ch)
        for (size_t c = 1; c < columns[ch].size(); ++c)
            if (! seen[ch][c])
                columns[ch][c] = columns[ch][c - 1];
    return std::move (columns);
}

void measureBandGains (QuorvaneEffectsAudioProcessor& source, PlotData& data, double sampleRate, int blockSize,
                       double bpm)
{
    // Measures each band with a signal that sits wholly at one end of the spectrum: a constant,
    // which is 0 Hz, for the low band, and a sign change at every sample, which is half the sample
    // rate, for the high band. The output's size divided by the input's is then that band's gain
    // over time.
    constexpr float level = 0.5f;
    for (const auto high : { false, true })
    {
        // A new processor for each band starts from a clean state and leaves `source` undisturbed.
        // Both are the same class, so their parameters correspond by index.
        QuorvaneEffectsAudioProcessor probe;
        const auto& from = source.getParameters();
        const auto& to = probe.getParameters();
        for (int i = 0; i < from.size() && i < to.size(); ++i)
            to[i]->setValueNotifyingHost (from[i]->getValue());
        // Has to follow the copy, which would otherwise put the source's value back.
        if (auto* drive = probe.parameters.getParameter (params::tremoloDrive))
            drive->setValueNotifyingHost (0.0f);
        settle (probe);

        ColumnFolder folder (data.numChannels, data.numSamples);
        processInBlocks (
            probe, data.numChannels, data.numSamples, sampleRate, blockSize, bpm,
            [high] (juce::AudioBuffer<float>& block, juce::int64 start)
            {
                // The sign follows the position in the whole signal, not in the block. With
                // 511-sample blocks, sample 510 is positive and 511, the first of the next block,
                // negative; counting from each block's start would give two positives in a row.
                for (int ch = 0; ch < block.getNumChannels(); ++ch)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        block.setSample (ch, i, high && ((start + i) & 1) != 0 ? -level : level);
            },
            [&] (const juce::AudioBuffer<float>& block, juce::int64 start) { folder.add (block, start, 1.0f / level, true); });
        (high ? data.highGain : data.lowGain) = folder.take();
    }
}

//==============================================================================
Report run (const Options& options, const std::function<void (double)>& progress)
{
    // The order matters throughout: preset and settings are checked before the input is opened,
    // the input is folded for the plot before it is overwritten, and no target is replaced until
    // every output has been written.
    Report report;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto fail = [&report] (const Outcome& outcome)
    {
        // Assigns only the Outcome part, so whatever the report has gathered so far, such as the
        // settings, is still returned with the failure.
        static_cast<Outcome&> (report) = outcome;
        return report;
    };

    QuorvaneEffectsAudioProcessor processor;
    if (options.preset.isNotEmpty())
        if (auto o = applyPreset (processor, options.preset); ! o.ok())
            return fail (o);
    if (options.presetFile != juce::File())
        if (auto o = applyPresetFile (processor, options.presetFile); ! o.ok())
            return fail (o);
    // Applied after the preset, which would otherwise overwrite them.
    for (const auto& setting : options.settings)
        if (auto o = applySetting (processor, setting); ! o.ok())
            return fail (o);
    report.settings = describeSettings (processor);

    if (! options.input.existsAsFile())
        return fail ({ failed, "can't read " + options.input.getFullPathName() + ": no such file" });
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        return fail ({ failed, "can't read " + options.input.getFullPathName() + ": not a WAV or AIFF file" });
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return fail ({ failed, options.input.getFullPathName() + " has " + juce::String (reader->numChannels)
                                   + " channels; mono or stereo only" });
    // Audio buffers count samples in int, so the 64-bit length is bounded before the casts below.
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return fail ({ failed, "can't read " + options.input.getFullPathName() + ": unusable length or rate" });

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (audio.getNumSamples() > 0 && ! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return fail ({ failed, "can't read " + options.input.getFullPathName() });
    // The rate is copied out first, because the reader is then destroyed, which closes the input
    // before anything is written.
    auto sampleRate = reader->sampleRate;
    reader.reset();

    if (options.rate > 0.0 && options.rate != sampleRate)
    {
        audio = resample (audio, sampleRate, options.rate);
        sampleRate = options.rate;
    }

    // Taken after resampling, so these describe the audio that is processed and written.
    report.sampleRate = sampleRate;
    report.numChannels = audio.getNumChannels();
    report.numSamples = audio.getNumSamples();

    PlotData plot;
    const auto wantPlot = options.plot != juce::File();
    if (wantPlot)
    {
        plot.sampleRate = sampleRate;
        plot.numSamples = audio.getNumSamples();
        plot.numChannels = audio.getNumChannels();
        // Folded now because processing replaces the contents of `audio` with the output.
        ColumnFolder in (plot.numChannels, plot.numSamples);
        in.add (audio, 0);
        plot.input = in.take();
    }

    const auto channels = audio.getNumChannels();
    const auto total = audio.getNumSamples();
    const auto reportProgress = progress != nullptr && report.audioSeconds() >= progressMinimumSeconds;
    double processMs = 0.0;
    // One buffer holds input and output: each block is copied out before its result goes back to
    // the same place, so samples still to be processed are untouched.
    processInBlocks (
        processor, channels, total, sampleRate, options.blockSize, options.bpm,
        [&] (juce::AudioBuffer<float>& block, juce::int64 start)
        {
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, audio, ch, (int) start, block.getNumSamples());
            // The start time is subtracted here and the end time added in the other callback: -100
            // and then +103 leave 3 ms. Being last here and first there, the two readings leave
            // the copying and the progress callback out of the sum.
            processMs -= juce::Time::getMillisecondCounterHiRes();
        },
        [&] (const juce::AudioBuffer<float>& block, juce::int64 start)
        {
            processMs += juce::Time::getMillisecondCounterHiRes();
            for (int ch = 0; ch < channels; ++ch)
                audio.copyFrom (ch, (int) start, block, ch, 0, block.getNumSamples());
            // Counts the block just finished, so the last call gives exactly 1. `total` is not 0
            // here, as the callback runs only when there are samples.
            if (reportProgress)
                progress ((double) (start + block.getNumSamples()) / (double) total);
        });
    report.processSeconds = processMs * 0.001;

    // Both files are complete before either replaces anything.
    juce::TemporaryFile wavTemp (options.output);
    if (auto o = writeTemporary (wavTemp, [&] (juce::OutputStream& stream) { return writeWav (stream, audio, sampleRate); });
        ! o.ok())
        return fail (o);

    std::unique_ptr<juce::TemporaryFile> plotTemp;
    if (wantPlot)
    {
        // By now `audio` holds the processed signal, so the same folding gives the output curve.
        ColumnFolder out (plot.numChannels, plot.numSamples);
        out.add (audio, 0);
        plot.output = out.take();
        // Runs the processor twice more over the full length, once for each band. That time shows
        // in totalSeconds but not in processSeconds.
        measureBandGains (processor, plot, sampleRate, options.blockSize, options.bpm);

        auto name = processor.presetManager.getCurrentName();
        if (name.isEmpty())
            name = "Settings";
        else if (processor.presetManager.isModified())
            name << " (edited)";
        // The dash is given as UTF-8 bytes, which have to be marked as such for the string to
        // decode them.
        plot.title = name + juce::String (juce::CharPointer_UTF8 ("  \xe2\x80\x94  ")) + options.input.getFileName();
        plot.settings = report.settings;
        // A plot shows the conditions of the run as well as the parameters, since tempo and block
        // size are not part of the preset.
        plot.settings.add (options.bpm > 0.0 ? "Transport: " + plainText (options.bpm) + " BPM from beat 0"
                                              : juce::String ("Transport: none (120 BPM, free-running)"));
        plot.settings.add (juce::String (sampleRate, 0) + " Hz, " + (channels == 1 ? "mono" : "stereo") + ", "
                           + juce::String (options.blockSize) + "-sample blocks");
        const auto image = drawPlot (plot);
        plotTemp = std::make_unique<juce::TemporaryFile> (options.plot);
        if (auto o = writeTemporary (*plotTemp, [&image] (juce::OutputStream& stream)
                                     { return juce::PNGImageFormat().writeImageToStream (image, stream); });
            ! o.ok())
            return fail (o);
    }

    // The audio goes first, then the plot if there is one. A return before this point leaves both
    // targets as they were.
    if (auto o = commit (wavTemp); ! o.ok())
        return fail (o);
    if (plotTemp != nullptr)
        if (auto o = commit (*plotTemp); ! o.ok())
            return fail (o);

    // Set only on success; it covers everything from the preset to the final replacement.
    report.totalSeconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    return report;
}

juce::String summary (const Options& options, const Report& report)
{
    juce::String text;
    text << options.output.getFileName() << ": " << seconds (report.audioSeconds()) << " at "
         << juce::String (report.sampleRate, 0) << " Hz, " << (report.numChannels == 1 ? "mono" : "stereo") << "; ";
    // An empty input has no processing time to relate to its length, so no real-time factor is
    // given.
    if (report.numSamples == 0)
        text << "nothing to process";
    else
        text << "processing " << seconds (report.processSeconds) << ", real-time factor "
             << juce::String ((juce::int64) std::llround (report.realTimeFactor())) << "x";
    text << " (whole run " << seconds (report.totalSeconds) << ")";
    return text;
}
} // namespace quorvane::render
