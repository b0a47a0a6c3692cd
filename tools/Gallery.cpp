// Renders a built-in test signal through every factory preset with the offline renderer and
// writes a gallery: one WAV and one plot per preset and an index.html that shows and plays them.
//
//   quorvane_gallery <output folder>
//
// The signal is made here (plucked strings, two chords and a melody), so no sample file is needed.

#include "presets/FactoryPresets.h"
#include "tools/Render.h"
#include "tools/BrokenPipes.h"

#include <iostream>

namespace
{
// Synthesises a short stereo guitar-like signal, runs it through each factory preset and builds a
// web page around the results. The signal is saved as a WAV first, because every render takes that
// file as its input and the page plays it too. Each pass of the preset loop then leaves a WAV and
// a PNG in the output folder and appends one HTML card whose links use the same base name. The
// page itself is written last, so any failure before that returns an exit code without touching
// index.html.
constexpr double sampleRate = 48000.0;
// The page text says "Four seconds" and testSignal() places notes up to 3.5 s, so a change here
// has to be carried into both.
constexpr double seconds = 4.0;
constexpr double bpm = 120.0;

/** A plucked string (Karplus-Strong): a burst of noise recirculating through a delay of one
    period with a two-point average, which dulls and decays it like a string. */
void pluck (juce::AudioBuffer<float>& out, double startSeconds, double hz, float level, float pan, juce::uint32 seed)
{
    // The delay length is a whole number of samples: 880 Hz gives 48000 / 880 = 54.55, rounded to
    // 55. The floor of 2 keeps two separate cells to average however high the note is.
    const auto period = std::max (2, (int) std::lround (sampleRate / hz));
    std::vector<float> line ((size_t) period);
    for (auto& v : line)
    {
        // Unsigned arithmetic wraps by definition, so a given seed yields the same noise on every
        // run. Sixteen bits from the middle of the state are scaled to -1 up to just under 1.
        seed = seed * 1664525u + 1013904223u;
        v = (float) ((seed >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    const auto start = (int) (startSeconds * sampleRate);
    // Cosine and sine gains keep the summed power constant across the pan range, where 0 is left
    // and 1 is right. A pan of 0.7 gives about 0.45 left and 0.89 right.
    const auto gainL = level * std::cos (pan * juce::MathConstants<float>::halfPi);
    const auto gainR = level * std::sin (pan * juce::MathConstants<float>::halfPi);
    // Lower strings ring longer, as on a guitar.
    const auto decay = (float) juce::jlimit (0.990, 0.9995, 1.0 - hz / 400000.0);
    size_t at = 0;
    for (int i = start; i < out.getNumSamples(); ++i)
    {
        const auto next = (at + 1) % line.size();
        const auto y = line[at];
        // The old value was read into y before this overwrites it with the damped average that
        // sounds one period later. At the last cell, next wraps to 0, which already holds the
        // following output sample, so the average still spans two neighbouring samples.
        line[at] = decay * 0.5f * (line[at] + line[next]);
        at = next;
        // Adds instead of assigning, so overlapping notes mix; each one rings until the buffer
        // ends.
        out.addSample (0, i, y * gainL);
        out.addSample (1, i, y * gainR);
    }
}

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> audio (2, (int) (seconds * sampleRate));
    // A new AudioBuffer has undefined contents and pluck() only adds to it, so it must be zeroed
    // first.
    audio.clear();
    juce::uint32 seed = 1;
    // Notes start 22 ms apart and move 0.1 to the right each, so the six-note chord spreads over
    // 110 ms from pan 0.3 to 0.8. The shared seed goes up with every note, giving each its own
    // noise burst.
    auto strum = [&] (double at, std::initializer_list<double> notes)
    {
        auto offset = 0.0;
        auto pan = 0.3f;
        for (const auto hz : notes)
        {
            pluck (audio, at + offset, hz, 0.35f, pan, seed++);
            offset += 0.022;
            pan += 0.1f;
        }
    };
    strum (0.0, { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 }); // E major
    pluck (audio, 1.0, 493.88, 0.3f, 0.7f, seed++);
    pluck (audio, 1.5, 659.26, 0.3f, 0.7f, seed++);
    strum (2.0, { 110.0, 164.81, 220.0, 277.18, 329.63 });          // A major
    pluck (audio, 3.0, 554.37, 0.3f, 0.7f, seed++);
    pluck (audio, 3.5, 880.0, 0.3f, 0.7f, seed++);
    // Scales the peak of the whole mix to 0.6, whatever the notes add up to. The 1e-6 floor avoids
    // dividing by zero on a silent buffer.
    audio.applyGain (0.6f / std::max (audio.getMagnitude (0, audio.getNumSamples()), 1e-6f));
    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // FileOutputStream appends to an existing file, so without this a second run would write its
    // WAV after the old one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    // The writer takes over the stream and completes the WAV header when it is destroyed on
    // return, so the file is ready before a render opens it. At 32 bits this format stores floats.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.release(), sampleRate, 2, 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::String html (const juce::String& text)
{
    // The ampersand goes first; replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
}

juce::String slug (int index, const juce::String& name)
{
    // Index 3 with the name "Slow 1/4" becomes "03-slow-14". The index keeps names apart that
    // reduce to the same letters, and the result needs no escaping in file names, links or ids.
    return juce::String (index).paddedLeft ('0', 2) + "-"
           + name.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").trim().replace (" ", "-");
}
} // namespace

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    juce::ScopedJuceInitialiser_GUI juceInit;
    namespace render = quorvane::render;

    if (argc != 2)
    {
        std::cerr << "usage: quorvane_gallery <output folder>\n";
        return render::badArguments;
    }
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory())
    {
        std::cerr << "quorvane_gallery: can't create " << folder.getFullPathName() << "\n";
        return render::failed;
    }

    const auto signalFile = folder.getChildFile ("test-signal.wav");
    if (! writeWav (signalFile, testSignal()))
    {
        std::cerr << "quorvane_gallery: can't write " << signalFile.getFullPathName() << "\n";
        return render::failed;
    }

    juce::StringArray defaults;
    {
        // An untouched processor supplies the default settings as text, in the same form as the
        // report lines they are compared with below.
        QuorvaneEffectsAudioProcessor fresh;
        defaults = render::describeSettings (fresh);
    }

    juce::String cards;
    const auto presets = quorvane::effects::tremoloPresets();
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        const auto& preset = presets[(size_t) i];
        const auto base = slug (i, preset.name);
        // Built afresh on each pass, so no option carries over from one preset to the next.
        render::Options options;
        options.input = signalFile;
        options.output = folder.getChildFile (base + ".wav");
        options.plot = folder.getChildFile (base + ".png");
        options.preset = preset.name;
        // A tempo above 0 makes the renderer supply a rolling transport; at 120 BPM the four
        // seconds cover eight beats.
        options.bpm = bpm;

        const auto report = render::run (options);
        if (! report.ok())
        {
            std::cerr << "quorvane_gallery: " << preset.name << ": " << report.reason << "\n";
            return report.exitCode;
        }
        std::cout << "  " << render::summary (options, report) << "\n";

        juce::StringArray changed;
        juce::String all;
        for (const auto& line : report.settings)
        {
            all << "<li>" << html (line) << "</li>";
            // Compares whole lines of displayed text, so a difference too small to show in the
            // text is not listed. The raw line is compared and only then escaped, because the
            // defaults are unescaped.
            if (! defaults.contains (line))
                changed.add (html (line));
        }
        cards << "<section id=\"" << base << "\">\n<h2>" << html (preset.name) << "</h2>\n<p class=\"changes\">"
              << (changed.isEmpty() ? juce::String ("every parameter at its default") : changed.joinIntoString (" &middot; "))
              << "</p>\n<audio controls preload=\"none\" src=\"" << base << ".wav\"></audio>\n"
              << "<a href=\"" << base << ".png\"><img src=\"" << base << ".png\" alt=\"" << html (preset.name)
              << ": input, output and band gains\"></a>\n"
              << "<details><summary>All settings</summary><ul>" << all << "</ul></details>\n</section>\n";
    }

    juce::String page;
    // The product name is joined to its neighbours as adjacent string literals, so the macro has
    // to expand to a literal.
    page << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" QUORVANE_PRODUCT_NAME
            " - factory presets</title>\n<style>\n"
            "body{background:#140d10;color:#e8e2d4;font:14px/1.4 sans-serif;margin:20px auto;max-width:1200px;padding:0 12px}\n"
            "h1{color:#eba73a;font-size:24px;margin:0 0 8px}h2{color:#eba73a;font-size:18px;margin:0 0 4px}\n"
            "a{color:#ffd48a}.intro{display:flex;gap:16px;align-items:center}.intro p{flex:1;margin:0}\n"
            ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(360px,1fr));gap:14px;margin-top:14px}\n"
            "section{background:#1c262e;border-radius:6px;padding:10px}\n"
            ".changes{color:#ffd48a;font-size:13px;margin:0 0 6px;min-height:2.8em}\n"
            "img{display:block;width:100%;height:auto;margin-top:6px}audio{width:100%;height:32px}\n"
            "details{color:#aeb4bd;font-size:12px;margin-top:6px}ul{margin:4px 0;padding-left:18px;columns:2}\n"
            "</style></head><body>\n<h1>" QUORVANE_PRODUCT_NAME ": the factory presets</h1>\n"
            "<div class=\"intro\"><p>Four seconds of plucked-string chords (<a href=\"test-signal.wav\">test-signal.wav</a>, "
            "generated by the build) rendered offline through each factory preset by <code>quorvane-render</code>, "
            "with a transport at " << (int) bpm << " BPM from beat 0. Each plot shows the input, the output and "
            "the gain the tremolo gives the low and the high band over time; click it for full size. Under each "
            "name: what the preset changes from the defaults.</p>\n"
            "<audio controls preload=\"none\" src=\"test-signal.wav\" style=\"width:320px\"></audio></div>\n"
            "<div class=\"grid\">\n" << cards << "</div>\n</body></html>\n";

    const auto index = folder.getChildFile ("index.html");
    // Writes UTF-8 without a byte order mark, matching the charset the page declares, and keeps
    // plain "\n" line ends on every platform.
    if (! index.replaceWithText (page, false, false, "\n"))
    {
        std::cerr << "quorvane_gallery: can't write " << index.getFullPathName() << "\n";
        return render::failed;
    }
    std::cout << "gallery: " << index.getFullPathName() << " (" << presets.size() << " presets in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) * 0.001, 1) << " s)\n";
    return render::done;
}
