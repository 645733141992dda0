// Layers and styles: which layer a segment is recorded on, and whether an entity is drawn, and
// as engraving or cutting, by its colour and its layers' colours and names.

#include "dxf/flatten_parts.h"

#include "dxf/dxf_colours.h"

namespace tessik {
namespace {

bool has_engrave(std::string_view name)
{
    static constexpr std::string_view kWord = "ENGRAVE";
    if (name.size() < kWord.size()) return false;
    for (std::size_t i = 0; i + kWord.size() <= name.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < kWord.size() && match; ++k) {
            char ch = name[i + k];
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            match = ch == kWord[k];
        }
        if (match) return true;
    }
    return false;
}

// The entity's layer names (its group 8 texts), in order.
std::vector<std::string_view> layer_names(const dxf::Entity& e)
{
    std::vector<std::string_view> names;
    for (const auto& pair : e.data.pairs()) {
        if (pair.code == 8 && pair.value.is_text()) names.push_back(pair.value.text());
    }
    return names;
}

}  // namespace

std::optional<std::int64_t> DXF_CLASS::layer_colour_of(
    const std::vector<std::string_view>& layer) const
{
    std::optional<std::int64_t> colour = 0;  // no layer found: colour 0
    for (const auto name : layer) {
        const auto it = layer_color.find(name);
        if (it != layer_color.end()) colour = it->second;
    }
    return colour;
}

std::uint32_t DXF_CLASS::layer_index(std::string_view name)
{
    // Neighbouring entities are mostly on one layer: the last answer is tried first.
    if (m_last_layer < layers.size() && layers[m_last_layer] == name) return m_last_layer;
    const auto it = m_layer_index.find(name);
    if (it != m_layer_index.end()) return m_last_layer = it->second;
    if (layers.size() >= kMaxLayers && name != kOtherLayers) return layer_index(kOtherLayers);
    const auto index = static_cast<std::uint32_t>(layers.size());
    layers.emplace_back(name);
    m_layer_index.emplace(std::string(name), index);
    return m_last_layer = index;
}

std::uint32_t DXF_CLASS::drawn_layer(const std::vector<std::string_view>& names)
{
    const std::string_view name = names.empty() ? std::string_view("0") : names.back();
    // Block entities on layer "0" are drawn on the layer of the INSERT that places them.
    if (name == "0" && m_insert_layer) return *m_insert_layer;
    return layer_index(name);
}

std::vector<std::size_t> DXF_CLASS::layer_segment_counts() const
{
    std::vector<std::size_t> counts(layers.size(), 0);
    for (std::size_t k = 0; k < layer_runs.size(); ++k) {
        const std::size_t end = k + 1 < layer_runs.size() ? layer_runs[k + 1].first : coords.size();
        const auto layer = layer_runs[k].layer;
        if (layer < counts.size() && end > layer_runs[k].first) {
            counts[layer] += end - layer_runs[k].first;
        }
    }
    return counts;
}

std::uint32_t DXF_CLASS::layer_colour(std::uint32_t layer) const
{
    if (layer >= layers.size()) return 0;
    const auto it = layer_colours.find(layers[layer]);
    return it == layer_colours.end() ? 0 : it->second;
}

std::optional<DXF_CLASS::Style> DXF_CLASS::style_of(std::optional<std::int64_t> colour,
                                                    const std::vector<std::string_view>& names,
                                                    std::optional<std::int64_t> true_colour)
{
    const auto layer_colour = layer_colour_of(names);
    if (layer_colour && *layer_colour < 0) return std::nullopt;  // layer switched off
    // Colour 256 means "by layer".
    const auto effective = (!colour || *colour == 256) ? layer_colour : colour;
    if (effective && *effective < 0) return std::nullopt;
    Style style;
    style.engrave = effective && (*effective == 5 || (*effective >= 140 && *effective <= 180));
    for (const auto name : names) style.engrave = style.engrave || has_engrave(name);
    style.layer = drawn_layer(names);
    // The colour it is drawn in: its true colour, its index colour, its block's (colour 0 inside
    // an INSERT; the foreground outside), or its layer's (0).
    if (colour && *colour == 0 && !true_colour) {
        style.colour = m_insert_colour.value_or(kForegroundIndex);
    } else {
        style.colour =
            colour_code(colour == 256 ? std::optional<std::int64_t>{} : colour, true_colour);
    }
    return style;
}

std::optional<DXF_CLASS::Style> DXF_CLASS::entity_style(const dxf::Entity& e)
{
    std::optional<std::int64_t> colour;
    if (const auto* v = e.data.first(62)) colour = v->integer();
    if (colour && *colour < 0) return std::nullopt;
    std::optional<std::int64_t> true_colour;
    if (const auto* v = e.data.first(420)) true_colour = v->integer();
    return style_of(colour, layer_names(e), true_colour);
}

}  // namespace tessik
