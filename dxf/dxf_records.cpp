/*
 * Stores the group pairs of a drawing as they are read and answers lookups by code or block name.
 * Each container sends an incoming pair to its newest record, so a record has to be started before
 * its values arrive; otherwise a DxfError is thrown. Lookups scan the pairs from the front, and a
 * null result means nothing matched.
 */
#include "dxf/dxf_records.h"

namespace tessik::dxf {

const GroupValue* ListFields::first(int code) const
{
    for (const auto& pair : m_pairs) {
        if (pair.code == code && !pair.value.is_invalid()) return &pair.value;
    }
    return nullptr;
}

const GroupValue* ListFields::first_refused(int code) const
{
    for (const auto& pair : m_pairs) {
        if (pair.code == code && pair.value.is_invalid()) return &pair.value;
    }
    return nullptr;
}

std::vector<GroupValue> ListFields::values(int code) const
{
    std::vector<GroupValue> out;
    for (const auto& pair : m_pairs) {
        if (pair.code == code && !pair.value.is_invalid()) out.push_back(pair.value);
    }
    return out;
}

std::vector<double> ListFields::numbers(int code) const
{
    std::vector<double> out;
    for (const auto& pair : m_pairs) {
        if (pair.code != code) continue;
        // A value that yields no number is skipped rather than replaced by zero, so the result can
        // be shorter than count(code).
        if (const auto v = pair.value.number()) out.push_back(*v);
    }
    return out;
}

std::size_t ListFields::count(int code) const
{
    std::size_t n = 0;
    for (const auto& pair : m_pairs) n += pair.code == code && !pair.value.is_invalid() ? 1 : 0;
    return n;
}

void ReplaceFields::set(const GroupPair& pair)
{
    for (auto& existing : m_pairs) {
        if (existing.code == pair.code) {
            // Overwriting in place keeps one pair per code, which lets get stop at its first
            // match.
            existing.value = pair.value;
            return;
        }
    }
    m_pairs.push_back(pair);
}

const GroupValue* ReplaceFields::get(int code) const
{
    for (const auto& pair : m_pairs) {
        if (pair.code == code) return &pair.value;
    }
    return nullptr;
}

void Entities::update(const GroupPair& pair)
{
    if (entities.empty()) {
        throw DxfError("DXF ENTITIES section: group code " + std::to_string(pair.code) +
                       " before the first entity");
    }
    entities.back().update(pair);
}

void Layers::update(const GroupPair& pair)
{
    if (layers.empty()) throw DxfError("DXF LAYER table: value before the first layer record");
    layers.back().update(pair);
}

void Block::update(const GroupPair& pair)
{
    if (!entities.empty()) {
        entities.back().update(pair);
        return;
    }
    data.set(pair);
    // Only a code 2 pair in the header makes the block reachable through find; assigning through
    // [] lets a later block take over the name.
    if (pair.code == 2 && master != nullptr) master->blocks[pair.value.text()] = this;
}

void Blocks::new_block()
{
    m_storage.emplace_back();
    // The deque keeps this address valid as more blocks are appended, and the name map holds the
    // same pointer.
    m_last_block = &m_storage.back();
    m_last_block->master = this;
}

void Blocks::new_entity(std::string_view type, std::uint32_t line)
{
    if (m_last_block == nullptr) {
        throw DxfError("DXF BLOCKS section: entity " + printable(type) + " before the first BLOCK");
    }
    m_last_block->new_entity(type, line);
}

void Blocks::update(const GroupPair& pair)
{
    if (m_last_block == nullptr) {
        throw DxfError("DXF BLOCKS section: group code " + std::to_string(pair.code) +
                       " before the first BLOCK");
    }
    m_last_block->update(pair);
}

const Block* Blocks::find(std::string_view name) const
{
    const auto it = blocks.find(name);
    return it == blocks.end() ? nullptr : it->second;
}

void Header::new_var(std::string_view name)
{
    auto& fields = variables[name];
    // A variable name that comes up again starts empty, so no codes from its earlier occurrence
    // remain.
    fields = ReplaceFields{};
    // Rehashing an unordered_map does not move its elements, so this pointer survives later
    // insertions.
    m_last_var = &fields;
}

void Header::new_val(const GroupPair& pair)
{
    if (m_last_var == nullptr) {
        throw DxfError("DXF HEADER section: group code " + std::to_string(pair.code) +
                       " before the first variable");
    }
    m_last_var->set(pair);
}

std::string located(std::string_view message, std::uint32_t line, std::string_view name)
{
    const std::string place = where(line, name);
    if (!message.empty() && message.back() == '.') {
        message.remove_suffix(1);
        return std::string(message) + place + ".";
    }
    return std::string(message) + place;
}

std::string where(std::uint32_t line, std::string_view name)
{
    if (line == 0) return {};
    std::string out = " (line " + std::to_string(line);
    if (!name.empty()) {
        out += " of ";
        out += printable(name, 200);
    }
    return out + ")";
}

}  // namespace tessik::dxf
