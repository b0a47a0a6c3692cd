#pragma once

#include <JuceHeader.h>

namespace quorvane::state
{
/** Rewrites an element of one version into the next, in place. */
using Migration = std::function<void (juce::XmlElement&, int fromVersion)>;

/** The tree's state as an element, stamped with "stateVersion". Takes the tree's state lock. */
std::unique_ptr<juce::XmlElement> toXml (juce::AudioProcessorValueTreeState& tree, int version);

/** Applies a stored element to the tree: migrates older versions, fills missing or non-finite
    values with defaults and replaces the tree's state. A foreign root tag changes nothing. */
void loadXml (juce::AudioProcessorValueTreeState& tree, int currentVersion, const Migration& migrate,
              juce::XmlElement xml);

/** atoi-like: leading blanks and a sign allowed, 0 for text that does not start with a number. */
int parseLeadingInt (const juce::String& text);
} // namespace quorvane::state
