// velqora_audition: renders factory presets with their category's phrase through the real processor, prints one
// line of figures per preset and the goals each one misses, and exits with 1 when any preset misses a goal.
//
//   velqora_audition                       the whole bank
//   velqora_audition 52-66 100             indices and ranges
//   velqora_audition --category SUB        one category (repeatable)
//   velqora_audition --threads 4           worker threads (default: the machine's cores, at most 6)
//   velqora_audition --no-history          skip the two history takes (about three times faster)
//   velqora_audition --levels <file>       also write "name|level" per preset for make_factory_presets.py --levels
//
// Level goals are judged among the presets auditioned, so a subset of a category judges itself against its own
// median; run the whole bank for the figures that count.

#include "processor/FactoryPresets.h"
#include "processor/presets/PresetAudition.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
void print (const juce::String& text) { std::fputs ((text + "\n").toRawUTF8(), stdout); }

bool parseIndices (const juce::String& arg, std::vector<int>& out)
{
    const auto dash = arg.indexOfChar ('-');
    const auto a = dash > 0 ? arg.substring (0, dash) : arg, b = dash > 0 ? arg.substring (dash + 1) : arg;
    if (! a.containsOnly ("0123456789") || ! b.containsOnly ("0123456789") || a.isEmpty() || b.isEmpty())
        return false;
    const int n = (int) vx::getFactoryPresets().size();
    for (int i = juce::jlimit (0, n - 1, a.getIntValue()); i <= juce::jlimit (0, n - 1, b.getIntValue()); ++i)
        out.push_back (i);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& bank = vx::getFactoryPresets();

    std::vector<int> indices;
    juce::StringArray categories;
    int threads = (int) juce::jlimit (1u, 6u, std::thread::hardware_concurrency());
    vx::audition::Options options;
    juce::String levelsPath;
    for (int a = 1; a < argc; ++a)
    {
        const auto arg = juce::String::fromUTF8 (argv[a]);
        const bool hasValue = a + 1 < argc;
        if (arg == "--category" && hasValue)
            categories.add (juce::String::fromUTF8 (argv[++a]));
        else if (arg == "--threads" && hasValue)
            threads = juce::jmax (1, juce::String (argv[++a]).getIntValue());
        else if (arg == "--no-history")
            options.history = false;
        else if (arg == "--levels" && hasValue)
            levelsPath = juce::String::fromUTF8 (argv[++a]);
        else if (! parseIndices (arg, indices))
        {
            print ("unknown argument: " + arg);
            return 2;
        }
    }
    for (int i = 0; i < (int) bank.size(); ++i)
        if (categories.contains (bank[(size_t) i].category))
            indices.push_back (i);
    if (indices.empty() && categories.isEmpty())
        for (int i = 0; i < (int) bank.size(); ++i)
            indices.push_back (i);
    std::sort (indices.begin(), indices.end());
    indices.erase (std::unique (indices.begin(), indices.end()), indices.end());
    if (indices.empty())
    {
        print ("no presets chosen");
        return 2;
    }

    // One processor per preset and take, each thread taking the next preset.
    std::vector<vx::audition::Figures> figures (indices.size());
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            for (size_t k; (k = next.fetch_add (1)) < indices.size();)
                figures[k] = vx::audition::auditionPreset (indices[k], options);
        });
    for (auto& w : workers)
        w.join();

    const auto report = vx::audition::judge (figures);
    print (vx::audition::tableHeader());
    int failing = 0;
    for (size_t k = 0; k < figures.size(); ++k)
    {
        auto line = vx::audition::tableLine (figures[k]);
        if (! report.failures[k].empty())
        {
            ++failing;
            line << "  FAILS: " << juce::StringArray (report.failures[k].data(), (int) report.failures[k].size())
                                       .joinIntoString ("; ");
        }
        print (line);
    }

    std::vector<float> loudness;
    for (const auto& f : figures)
        loudness.push_back (f.loudness);
    const auto [lo, hi] = std::minmax_element (loudness.begin(), loudness.end());
    print ("");
    print ("bank median level " + juce::String (report.bankMedian, 1) + ", loudness spread " + juce::String (*hi - *lo, 1)
           + " dB (" + juce::String (*lo, 1) + " to " + juce::String (*hi, 1) + " LUFS)");
    juce::String medians ("category medians:");
    for (const auto& [category, value] : report.categoryMedians)
        medians << " " << category << " " << juce::String (value, 1);
    print (medians);
    for (const auto& text : report.bankFailures)
        print ("FAILS: " + text);
    print (juce::String (failing) + " of " + juce::String ((int) figures.size()) + " presets miss a goal");

    if (levelsPath.isNotEmpty())
    {
        juce::String text;
        for (const auto& f : figures)
            text << f.name << "|" << f.category << "|" << juce::String (f.level, 2) << "\n";
        juce::File::getCurrentWorkingDirectory().getChildFile (levelsPath).replaceWithText (text, false, false, "\n");
    }
    return failing > 0 || ! report.bankFailures.empty() ? 1 : 0;
}
