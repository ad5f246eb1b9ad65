// The LV2 entry point of the plug-in. JUCE's wrapper refuses to start in a host that does not
// offer URID mapping, options and bounded block lengths (simple hosts such as lv2file offer
// none of them), so this entry point fills in what a host leaves out and hands over to JUCE's.
#undef lv2_descriptor

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/atom/atom.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
// The block size the plug-in is prepared for when the host names no largest block. It is not a
// bound: such a host may still run longer blocks. The processor takes those in pieces of the
// prepared size, so they sound as blocks of this size would; JUCE's wrapper, told the blocks are
// bounded (it refuses to start otherwise), enlarges its own buffer for the first longer block,
// on the audio thread, and keeps the larger size from then on.
constexpr int32_t defaultMaxBlockLength = 8192;

const LV2_Descriptor* juceDescriptor = nullptr;

const LV2_Feature* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return *f;
    return nullptr;
}

/** A URID map of our own, for hosts that have none; such hosts send no atoms to translate. */
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    static std::mutex mutex;
    static std::vector<std::string> uris;
    const std::lock_guard<std::mutex> lock (mutex);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);
    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

LV2_URID_Map ownMap { nullptr, mapUri };
const LV2_Feature ownMapFeature { LV2_URID__map, &ownMap };

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const auto* mapFeature = findFeature (features, LV2_URID__map);
    if (mapFeature != nullptr && findFeature (features, LV2_OPTIONS__options) != nullptr && findFeature (features, LV2_BUF_SIZE__boundedBlockLength) != nullptr)
        return juceDescriptor->instantiate (descriptor, sampleRate, bundlePath, features);

    if (mapFeature == nullptr)
        mapFeature = &ownMapFeature;
    const auto* map = static_cast<const LV2_URID_Map*> (mapFeature->data);
    static int32_t maxBlock = defaultMaxBlockLength;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, map->map (map->handle, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map->map (map->handle, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    std::vector<const LV2_Feature*> extended;
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        extended.push_back (*f);
    if (findFeature (features, LV2_URID__map) == nullptr)
        extended.push_back (&ownMapFeature);
    if (findFeature (features, LV2_OPTIONS__options) == nullptr)
        extended.push_back (&optionsFeature);
    if (findFeature (features, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
        extended.push_back (&boundedFeature);
    extended.push_back (nullptr);

    // The wrapper reads the features during instantiation only.
    return juceDescriptor->instantiate (descriptor, sampleRate, bundlePath, extended.data());
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const LV2_Descriptor* const wrapped = []() -> const LV2_Descriptor*
    {
        juceDescriptor = juce_lv2_descriptor (0);
        if (juceDescriptor == nullptr)
            return nullptr;

        static LV2_Descriptor copy = *juceDescriptor;
        copy.instantiate = instantiate;
        return &copy;
    }();

    return index == 0 ? wrapped : nullptr;
}
