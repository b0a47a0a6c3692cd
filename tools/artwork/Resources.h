#pragma once

#include <JuceHeader.h>

#include <map>
#include <optional>
#include <vector>

namespace quorvane::artwork
{
/** One embedded file: its symbol in the table, its file name and its bytes. */
struct Resource
{
    juce::String symbol, fileName;
    juce::MemoryBlock data;
};

/** The made files (by file name) as the table's resources, in the order of the resource list;
    nothing when a listed file was not made or a made one is not listed (each is reported). */
std::optional<std::vector<Resource>> inListOrder (std::map<juce::String, juce::MemoryBlock> made);

/** A picture as PNG, or as JPEG at the faceplate's quality. */
juce::MemoryBlock encode (const juce::Image& image, bool jpeg);

/** The source of the resource table that resources/BinaryData.h declares. */
juce::String resourceTable (const std::vector<Resource>& resources);

/** Writes `data` unless the file holds it already, so an unchanged picture rebuilds nothing. */
bool writeIfChanged (const juce::File& file, const void* data, size_t size);
} // namespace quorvane::artwork
